import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillmate

// "Restore from backup": the backup copies with their dates and conversation counts. Choosing
// one asks once more, then replaces every conversation with the copy's (the present state is
// kept as a backup first).
BottomSheet {
    id: sheet
    title: qsTr("Restore from backup")
    objectName: "restoreBackupSheet"
    required property BackupListModel backups
    property string chosenPath
    signal restoreRequested(string path)

    tall: true

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        Label {
            text: sheet.title
            font.pixelSize: 20
            font.weight: Font.Medium
        }
        Label {
            objectName: "noBackupsLabel"
            visible: list.count === 0
            text: qsTr("There are no backups yet.")
            color: Theme.text; opacity: 0.75
        }
        ListView {
            id: list
            objectName: "backupList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: sheet.backups
            delegate: ItemDelegate {
                required property string path
                required property string date
                required property string kindLabel
                required property int conversations
                width: ListView.view.width
                text: date + " — " + kindLabel + "\n"
                      + (conversations < 0 ? qsTr("Counting…") : qsTr("%n conversation(s)", "", conversations))
                Accessible.name: text
                focusPolicy: Qt.StrongFocus
                onClicked: {
                    sheet.chosenPath = path
                    confirm.open()
                }
            }
        }
    }

    Dialog {
        id: confirm
        // Enter restores: the button says so.
        PopupFocusReturn { id: confirmKeys; popup: confirm }
        objectName: "restoreConfirmDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        // A set width: sized by its buttons, whose widths follow its own, it would chase itself
        // (a binding loop) once their texts grow, as in German. The margins fit a narrow window.
        implicitWidth: 420
        margins: 16
        title: qsTr("Restore this backup?")
        standardButtons: Dialog.Ok | Dialog.Cancel
        Component.onCompleted: {
            const restore = standardButton(Dialog.Ok)
            restore.text = qsTr("Restore")
            restore.objectName = "restoreConfirmButton"
            confirmKeys.defaultButton = restore
        }
        Label {
            width: confirm.availableWidth
            wrapMode: Text.WordWrap
            text: qsTr("Every conversation is replaced with the backup's. The present ones are kept as a backup first.")
        }
        onAccepted: {
            sheet.close()
            sheet.restoreRequested(sheet.chosenPath)
        }
    }
}
