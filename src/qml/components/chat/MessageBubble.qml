import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// One message: a user bubble on the right (#2A2A2A) or a bot bubble on the left (#424242), its
// body (markdown, plain text or picture) and its action row.
Item {
    id: delegate
    required property string role
    required property string text
    required property string image
    required property string viewMode
    required property bool isUser
    required property bool hasImage
    required property bool isMarkdown
    required property int index

    readonly property ChatScreenState chatState: ListView.view ? ListView.view.chatState : null
    readonly property real listWidth: ListView.view ? ListView.view.width : 400
    readonly property real bodyMaxWidth: Math.max(120, Math.min(listWidth * 0.85, 720) - 2 * bubble.padding)
    signal longPressed(string text)
    function showTextSheet() {
        ListView.view.longPressed(hasImage ? "" : text)
    }

    width: listWidth
    height: bubble.height + 12

    Rectangle {
        id: bubble
        objectName: delegate.isUser ? "userBubble" : "botBubble"
        readonly property int padding: 12
        anchors.right: delegate.isUser ? parent.right : undefined
        anchors.left: delegate.isUser ? undefined : parent.left
        anchors.top: parent.top
        anchors.topMargin: 6
        color: delegate.isUser ? Theme.userBubble : Theme.botBubble
        radius: 14
        width: Math.max(bodyLoader.width, actions.implicitWidth) + 2 * padding
        height: column.height + 2 * padding

        TapHandler {
            // A long press anywhere on the bubble shows its text in a sheet (empty for a picture);
            // the text itself forwards its own long presses here.
            onLongPressed: delegate.showTextSheet()
        }

        Column {
            id: column
            x: bubble.padding
            y: bubble.padding
            width: bubble.width - 2 * bubble.padding
            spacing: 4

            Loader {
                id: bodyLoader
                sourceComponent: delegate.hasImage ? imageBody
                               : delegate.isMarkdown ? markdownBody : plainBody
            }

            RowLayout {
                id: actions
                objectName: "actionRow"
                anchors.right: parent.right
                spacing: 0

                IconButton {
                    objectName: "editButton"
                    visible: delegate.isUser
                    iconName: "edit"
                    tip: qsTr("Edit message")
                    onClicked: delegate.chatState.messageActions.editMessage(delegate.index)
                }
                IconButton {
                    objectName: "copyButton"
                    visible: !delegate.isUser
                    iconName: "copy"
                    tip: qsTr("Copy")
                    onClicked: delegate.chatState.messageActions.copyMessage(delegate.index)
                }
                IconButton {
                    objectName: "shareButton"
                    visible: !delegate.isUser
                    iconName: "share"
                    tip: qsTr("Share")
                    onClicked: delegate.chatState.messageActions.shareMessage(delegate.index)
                }
                IconButton {
                    objectName: "markdownToggle"
                    visible: !delegate.isUser
                    iconName: "eye"
                    crossed: delegate.isMarkdown
                    tip: delegate.isMarkdown ? qsTr("Hide Markdown") : qsTr("Show Markdown")
                    onClicked: delegate.chatState.messageActions.toggleViewMode(delegate.index)
                }
                IconButton {
                    objectName: "speakButton"
                    visible: !delegate.isUser
                    iconName: delegate.chatState && delegate.chatState.messageActions.isSpeaking ? "stop" : "speaker"
                    tip: qsTr("Text-to-Speech")
                    onClicked: delegate.chatState.messageActions.speakMessage(delegate.index)
                }
                IconButton {
                    id: moreButton
                    objectName: "moreButton"
                    visible: !delegate.isUser
                    iconName: "more"
                    onClicked: moreMenu.open()

                    Menu {
                        id: moreMenu
                        objectName: "moreMenu"
                        y: moreButton.height
                        MenuEntry {
                            objectName: "likeEntry"
                            iconName: "thumbUp"
                            text: qsTr("Like")
                            onTriggered: delegate.chatState.messageActions.likeMessage(delegate.index)
                        }
                        MenuEntry {
                            objectName: "dislikeEntry"
                            iconName: "thumbDown"
                            text: qsTr("Dislike")
                            onTriggered: delegate.chatState.messageActions.dislikeMessage(delegate.index)
                        }
                        MenuEntry {
                            objectName: "reportEntry"
                            iconName: "flag"
                            text: qsTr("Report")
                            onTriggered: delegate.chatState.messageActions.reportMessage(delegate.index)
                        }
                    }
                }
            }
        }
    }

    Component {
        id: plainBody
        TextEdit {
            objectName: "plainText"
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            color: Theme.text
            selectionColor: Theme.primary
            font.pixelSize: Theme.px(16)
            text: delegate.text
            width: Math.min(implicitWidth, delegate.bodyMaxWidth)
            TapHandler { onLongPressed: delegate.showTextSheet() }
        }
    }
    Component {
        id: markdownBody
        MarkdownBody {
            objectName: "markdownBody"
            markdown: delegate.text
            maxWidth: delegate.bodyMaxWidth
            onLongPressed: delegate.showTextSheet()
        }
    }
    Component {
        id: imageBody
        Column {
            objectName: "imageBody"
            spacing: 6
            width: delegate.bodyMaxWidth
            Image {
                id: picture
                objectName: "messageImage"
                asynchronous: true
                cache: false
                width: parent.width
                height: status === Image.Ready && implicitWidth > 0
                        ? width * implicitHeight / implicitWidth : 0
                fillMode: Image.PreserveAspectFit
                sourceSize.width: Math.round(parent.width)
                // Decoded off the UI thread; bytes that are no picture (or no base64) fail here.
                source: "data:image/png;base64," + delegate.image
            }
            Text {
                objectName: "imageError"
                visible: picture.status === Image.Error
                text: qsTr("Failed to load image.")
                color: "red"
                font.pixelSize: Theme.px(16)
            }
            Button {
                objectName: "downloadButton"
                text: qsTr("Download")
                icon.width: 0
                contentItem: Row {
                    spacing: 8
                    Icon { name: "download"; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: qsTr("Download")
                        color: Theme.text
                        font.pixelSize: Theme.px(15)
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                onClicked: delegate.chatState.messageActions.startDownloadImage(delegate.image)
            }
        }
    }
}
