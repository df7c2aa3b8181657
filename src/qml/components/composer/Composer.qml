import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Quillmate

// The block under the message list: the pending attachment, the input field and the buttons.
// It only draws and forwards; every rule lives in the chat state.
Item {
    id: composer
    required property ChatScreenState chatState

    /// "Start New Chat" was pressed; the screen asks for confirmation.
    signal newChatRequested()

    implicitHeight: column.implicitHeight + 16

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 8
        spacing: 6

        RowLayout {
            id: attachmentPreview
            objectName: "attachmentPreview"
            visible: composer.chatState.composer.hasAttachment
            Layout.fillWidth: true
            spacing: 8

            Item {
                implicitWidth: 50
                implicitHeight: 50
                Image {
                    objectName: "attachmentThumbnail"
                    Accessible.role: Accessible.Graphic
                    Accessible.name: qsTr("Attached picture %1").arg(composer.chatState.composer.attachedFileName)
                    anchors.fill: parent
                    visible: composer.chatState.composer.attachedFileIsThumbnail
                    source: visible ? composer.chatState.composer.attachedFileUrl : ""
                    sourceSize: Qt.size(100, 100)
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    clip: true
                }
                ComposerIcon {
                    objectName: "attachmentFileIcon"
                    anchors.centerIn: parent
                    visible: !composer.chatState.composer.attachedFileIsThumbnail
                    name: "file"
                    size: 40
                }
            }
            Label {
                objectName: "attachmentName"
                Layout.fillWidth: true
                text: composer.chatState.composer.attachedFileName
                color: Theme.text
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            ComposerButton {
                objectName: "clearAttachmentButton"
                iconName: "close"
                iconColor: "red"
                tip: qsTr("Remove Attachment")
                onClicked: composer.chatState.composer.clearAttachment()
            }
        }

        // Each long paste shows as a chip, its marker (a circled number) standing in the field
        // where the text was pasted; the text goes out with the message in that place.
        Flow {
            objectName: "pastedTexts"
            visible: pastedRepeater.count > 0
            Layout.fillWidth: true
            spacing: 6

            Repeater {
                id: pastedRepeater
                model: composer.chatState.composer.pastedTexts
                delegate: Rectangle {
                    id: chip
                    required property string marker
                    required property int kilobytes
                    readonly property string sizeText: Number(kilobytes).toLocaleString(Qt.locale(), "f", 0)
                    objectName: "pastedText_" + marker
                    implicitWidth: chipRow.implicitWidth + 12
                    implicitHeight: chipRow.implicitHeight + 4
                    radius: 8
                    color: "transparent"
                    border.color: Theme.icon
                    border.width: 1

                    RowLayout {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: 2
                        ComposerIcon {
                            name: "file"
                            size: 18
                        }
                        Label {
                            objectName: "pastedTextLabel"
                            leftPadding: 4
                            text: qsTr("Pasted text %1, %2 KB").arg(chip.marker).arg(chip.sizeText)
                            color: Theme.text
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        ComposerButton {
                            objectName: "unfoldPastedTextButton"
                            Accessible.name: qsTr("Unfold pasted text %1 into the field").arg(chip.marker)
                            iconName: "unfold"
                            tip: qsTr("Unfold")
                            onClicked: input.unfoldPaste(chip.marker)
                        }
                        ComposerButton {
                            objectName: "removePastedTextButton"
                            Accessible.name: qsTr("Remove pasted text %1").arg(chip.marker)
                            iconName: "close"
                            tip: qsTr("Remove Pasted Text")
                            onClicked: input.removePaste(chip.marker)
                        }
                    }
                }
            }
        }

        // Enter sends, Shift+Enter breaks the line; the field grows to about eight lines, then scrolls.
        ScrollView {
            id: inputScroll
            objectName: "messageScroll"
            readonly property real maxHeight: inputMetrics.lineSpacing * 8 + input.topPadding + input.bottomPadding
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(input.implicitHeight, maxHeight)
            contentWidth: availableWidth
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            TextArea {
                id: input
                objectName: "messageInput"
                text: composer.chatState.composer.fieldText
                placeholderText: qsTr("Message Quillmate...")
                Accessible.description: qsTr("Enter sends, Shift+Enter starts a new line")
                placeholderTextColor: "grey"
                color: Theme.text
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                Accessible.name: qsTr("Message")
                onTextChanged: {
                    if (text !== composer.chatState.composer.fieldText)
                        composer.chatState.composer.fieldText = text
                }
                // Edits of folded pastes go through the field, so that its undo takes them back.
                function unfoldPaste(marker) {
                    const at = text.indexOf(marker)
                    if (at < 0)
                        return
                    const pasted = composer.chatState.composer.pastedText(marker)
                    remove(at, at + 1)
                    insert(at, pasted)
                    forceActiveFocus()
                }
                function removePaste(marker) {
                    const at = text.indexOf(marker)
                    if (at >= 0)
                        remove(at, at + 1)
                    forceActiveFocus()
                }
                Keys.onPressed: event => {
                    // Tab moves on, as in every other field, rather than typing a tab.
                    if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
                        event.accepted = true
                        const forward = event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier)
                        input.nextItemInFocusChain(forward).forceActiveFocus(
                            forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                        return
                    }
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        event.accepted = true
                        if (event.modifiers & Qt.ShiftModifier) {
                            input.remove(input.selectionStart, input.selectionEnd)
                            input.insert(input.cursorPosition, "\n")
                        } else {
                            composer.chatState.startSendMessage()
                        }
                    } else if (event.key === Qt.Key_Escape && composer.chatState.isLoading) {
                        event.accepted = true
                        composer.chatState.stop()
                    } else if (event.matches(StandardKey.Paste)) {
                        // A picture on the clipboard becomes the attachment; a long text goes in
                        // folded, as a marker; a short one pastes as usual.
                        if (composer.chatState.composer.pasteImage()) {
                            event.accepted = true
                            return
                        }
                        const marker = composer.chatState.composer.foldPaste()
                        if (marker !== undefined) {
                            event.accepted = true
                            if (marker !== "") {
                                input.remove(input.selectionStart, input.selectionEnd)
                                input.insert(input.cursorPosition, marker)
                            }
                        }
                    } else if (event.matches(StandardKey.Copy) || event.matches(StandardKey.Cut)) {
                        // A selection with a folded paste copies the pasted text, not its marker.
                        if (input.selectedText !== "" && composer.chatState.composer.copyUnfolded(input.selectedText)) {
                            event.accepted = true
                            if (event.matches(StandardKey.Cut))
                                input.remove(input.selectionStart, input.selectionEnd)
                        }
                    }
                }
            }
            FontMetrics {
                id: inputMetrics
                font: input.font
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 0

            ComposerButton {
                objectName: "newChatButton"
                Accessible.name: qsTr("Start a new chat")
                iconName: "add"
                tip: qsTr("Start New Chat")
                onClicked: composer.newChatRequested()
            }
            ComposerButton {
                objectName: "attachButton"
                Accessible.name: qsTr("Attach a file")
                iconName: "attach"
                tip: qsTr("Attach File")
                onClicked: composer.chatState.composer.startHandleAttachment()
            }
            ComposerButton {
                objectName: "configurePromptButton"
                iconName: "settings"
                tip: qsTr("Configure Prompt")
                onClicked: composer.chatState.openConfigurePromptModal()
            }
            ComposerButton {
                objectName: "quickPromptsButton"
                iconName: "quote"
                tip: qsTr("Quick Prompts")
                onClicked: composer.chatState.openPredefinedPromptsModal()
            }

            Item { Layout.fillWidth: true }

            ComposerButton {
                objectName: "voiceButton"
                Accessible.name: composer.chatState.composer.isListening ? qsTr("Stop voice input") : qsTr("Voice input")
                visible: !composer.chatState.isLoading
                iconName: composer.chatState.composer.isListening ? "mic" : "micNone"
                iconColor: composer.chatState.composer.isListening ? "red" : Theme.icon
                tip: qsTr("Voice Input")
                onClicked: composer.chatState.composer.startToggleListening()
            }
            Item {
                visible: composer.chatState.isLoading
                implicitWidth: 40
                implicitHeight: 40
                BusyIndicator {
                    objectName: "voiceSpinner"
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    running: parent.visible
                    Material.accent: Theme.icon
                }
            }
            // While this conversation waits for an answer its requests can be stopped; the stop
            // button takes the send button's place meanwhile.
            ComposerButton {
                objectName: "stopButton"
                Accessible.name: qsTr("Stop the answer")
                iconName: "stop"
                tip: qsTr("Stop")
                visible: composer.chatState.isLoading
                onClicked: composer.chatState.stop()
            }
            ComposerButton {
                objectName: "sendButton"
                iconName: "send"
                // Until the saved conversations have been read a message could not be saved:
                // the button waits and says why (Enter says it in a notice).
                tip: composer.chatState.storeReady ? qsTr("Send Message")
                                                   : qsTr("Opening your conversations…")
                enabled: !composer.chatState.isLoading && composer.chatState.storeReady
                visible: !composer.chatState.isLoading
                onClicked: composer.chatState.startSendMessage()
            }
        }
    }

    // The platform's file dialog answers the attach action's file picker.
    FileDialog {
        id: fileDialog
        title: qsTr("Attach File")
        fileMode: FileDialog.OpenFile
        onAccepted: DialogFilePicker.accept(selectedFile.toString())
        onRejected: DialogFilePicker.cancel()
    }
    Connections {
        target: DialogFilePicker
        function onPickRequested(nameFilters) {
            fileDialog.nameFilters = nameFilters
            fileDialog.open()
        }
    }

    ShareChooser {}
}
