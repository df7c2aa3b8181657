import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// The settings: theme, text size and close-to-tray (applied as they change), the service
// addresses and keys, the request timeout and the proxy (kept with Save). A setting fixed by an
// option or the environment is read-only and says where it comes from.
BottomSheet {
    id: sheet
    title: qsTr("Settings")
    objectName: "settingsSheet"
    tall: true
    defaultButton: saveButton
    /// The fields and their saving.
    property SettingsSheetState settingsState: SettingsSheetState { }

    onAboutToShow: settingsState.reload()

    readonly property var themeChoices: [
        { key: "system", name: qsTr("Follow the system") },
        { key: "light", name: qsTr("Light") },
        { key: "dark", name: qsTr("Dark") }
    ]

    /// Scrolls the fields so that `item` (a control that just took the focus) is wholly shown:
    /// Tab may move to a field below the fold.
    function reveal(item) {
        const flick = scroll.contentItem
        const top = item.mapToItem(flick.contentItem, 0, 0).y
        const bottom = top + item.height
        if (top < flick.contentY)
            flick.contentY = Math.max(0, top - 8)
        else if (bottom > flick.contentY + flick.height)
            flick.contentY = Math.min(flick.contentHeight - flick.height, bottom - flick.height + 8)
    }

    // The fields scroll; "Close" and "Save" stay in sight below them, as a dialog's buttons do.
    contentItem: ColumnLayout {
        spacing: 8

        ScrollView {
            id: scroll
            objectName: "settingsScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth

            ColumnLayout {
                width: scroll.availableWidth
                spacing: 14

                Label {
                    text: sheet.title
                    font.pixelSize: Theme.px(20)
                    font.bold: true
                }

                Label { text: qsTr("Theme"); font.pixelSize: Theme.px(13); opacity: 0.7 }
                ComboBox {
                    onActiveFocusChanged: if (activeFocus) sheet.reveal(this)
                    objectName: "themeChooser"
                    Layout.fillWidth: true
                    model: sheet.themeChoices
                    textRole: "name"
                    valueRole: "key"
                    enabled: Appearance.themeFixedNote === ""
                    currentIndex: sheet.themeChoices.findIndex(choice => choice.key === Appearance.theme)
                    onActivated: index => Appearance.theme = valueAt(index)
                    Accessible.name: qsTr("Theme")
                }
                Label {
                    objectName: "themeFixedNote"
                    visible: text !== ""
                    text: Appearance.themeFixedNote
                    font.pixelSize: Theme.px(13)
                }

                Label { text: qsTr("Text size"); font.pixelSize: Theme.px(13); opacity: 0.7 }
                SpinBox {
                    onActiveFocusChanged: if (activeFocus) sheet.reveal(this)
                    objectName: "textSizeBox"
                    from: 80
                    to: 200
                    stepSize: 10
                    editable: true
                    value: Appearance.textSizePercent
                    textFromValue: value => qsTr("%1 %").arg(value)
                    valueFromText: text => parseInt(text)
                    // Material sizes the box for its 48-pixel buttons, but they grow square with the
                    // text: room for the number between them at every text size.
                    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                            contentItem.implicitWidth + leftPadding + rightPadding + Theme.px(16))
                    onValueModified: Appearance.textSizePercent = value
                    Accessible.name: qsTr("Text size")
                }
                Label {
                    objectName: "textSizeFixedNote"
                    visible: text !== ""
                    text: Appearance.textSizeFixedNote
                    font.pixelSize: Theme.px(13)
                }

                Switch {
                    onActiveFocusChanged: if (activeFocus) sheet.reveal(this)
                    objectName: "closeToTraySwitch"
                    Layout.fillWidth: true
                    text: qsTr("Keep running in the tray when the window is closed")
                    checked: sheet.settingsState.closeToTray
                    enabled: sheet.settingsState.closeToTrayNote === ""
                    onToggled: sheet.settingsState.closeToTray = checked
                    Accessible.name: text
                    Accessible.description: qsTr("Needs a desktop with a system tray")
                }
                Label {
                    objectName: "closeToTrayNote"
                    visible: text !== ""
                    text: sheet.settingsState.closeToTrayNote
                    font.pixelSize: Theme.px(13)
                }
                Label {
                    objectName: "closeToTrayHint"
                    visible: text !== ""
                    text: sheet.settingsState.closeToTrayHint
                    font.pixelSize: Theme.px(13)
                }

                // Only where the desktop offers shortcuts that work in every application.
                RowLayout {
                    objectName: "quickAskShortcutRow"
                    visible: QuickAskShortcut.available
                    Layout.fillWidth: true
                    spacing: Theme.px(12)
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Keyboard shortcut for the quick-ask window")
                        wrapMode: Text.Wrap
                    }
                    Button {
                        onActiveFocusChanged: if (activeFocus) sheet.reveal(this)
                        objectName: "quickAskShortcutButton"
                        text: qsTr("Set shortcut…")
                        enabled: !QuickAskShortcut.busy
                        onClicked: QuickAskShortcut.registerShortcut()
                        Accessible.name: qsTr("Set a keyboard shortcut for the quick-ask window")
                    }
                }
                Label {
                    objectName: "quickAskShortcutStatus"
                    visible: QuickAskShortcut.available && text !== ""
                    text: QuickAskShortcut.status
                    font.pixelSize: Theme.px(13)
                }

                Repeater {
                    model: sheet.settingsState.fields
                    delegate: ColumnLayout {
                        id: row
                        required property int index
                        required property string name
                        required property string label
                        required property string text
                        required property string placeholder
                        required property bool secret
                        required property string fixedNote
                        required property string error
                        required property string restartNote
                        required property string warning
                        objectName: "setting_" + name
                        Layout.fillWidth: true
                        spacing: 2

                        Label { text: row.label; font.pixelSize: Theme.px(13); opacity: 0.7 }
                        TextField {
                            onActiveFocusChanged: if (activeFocus) sheet.reveal(this)
                            objectName: "settingInput_" + row.name
                            Layout.fillWidth: true
                            text: row.text
                            placeholderText: row.placeholder
                            readOnly: row.fixedNote !== ""
                            echoMode: row.secret ? TextInput.Password : TextInput.Normal
                            inputMethodHints: row.secret ? Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                                                         : Qt.ImhUrlCharactersOnly
                            onTextEdited: sheet.settingsState.edit(row.index, text)
                            Accessible.name: row.label
                        }
                        Label {
                            objectName: "settingError_" + row.name
                            Layout.fillWidth: true
                            visible: text !== ""
                            text: row.error
                            color: Theme.error
                            wrapMode: Text.Wrap
                            font.pixelSize: Theme.px(13)
                        }
                        Label {
                            objectName: "settingWarning_" + row.name
                            Layout.fillWidth: true
                            visible: text !== ""
                            text: row.warning
                            wrapMode: Text.Wrap
                            font.pixelSize: Theme.px(13)
                        }
                        Label {
                            objectName: "settingNote_" + row.name
                            visible: text !== ""
                            text: row.fixedNote !== "" ? row.fixedNote : row.restartNote
                            font.pixelSize: Theme.px(13)
                            opacity: 0.7
                        }
                    }
                }
            }
        }

        Label {
            objectName: "settingsStatus"
            Layout.fillWidth: true
            visible: text !== ""
            text: sheet.settingsState.status
            wrapMode: Text.Wrap
        }
        RowLayout {
            objectName: "settingsButtons"
            Layout.alignment: Qt.AlignRight
            Button {
                objectName: "settingsCloseButton"
                text: qsTr("Close")
                flat: true
                onClicked: sheet.close()
            }
            Button {
                id: saveButton
                objectName: "settingsSaveButton"
                text: qsTr("Save")
                highlighted: true
                enabled: !sheet.settingsState.saving
                onClicked: sheet.settingsState.save()
            }
        }
    }
}
