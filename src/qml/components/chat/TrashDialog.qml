import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// The deleted conversations: title and deletion date, each with "Restore" and "Delete forever".
Dialog {
    id: dialog
    // Focus starts on "Close" (Enter closes) and goes back where it was when this closes.
    PopupFocusReturn { popup: dialog; defaultButton: closeButton }
    required property SessionLibrary library

    objectName: "trashDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.min(480, parent ? parent.width - 32 : 480)
    height: Math.min(520, parent ? parent.height - 32 : 520)
    title: qsTr("Trash")
    footer: DialogButtonBox {
        Button {
            id: closeButton
            objectName: "trashCloseButton"
            text: qsTr("Close")
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
    onAboutToShow: library.refreshTrash()

    Label {
        objectName: "trashEmpty"
        anchors.centerIn: parent
        visible: trashList.count === 0
        text: qsTr("No deleted conversations")
        color: Theme.text; opacity: 0.75
    }
    ListView {
        id: trashList
        objectName: "trashList"
        anchors.fill: parent
        clip: true
        model: dialog.library.trash
        delegate: ItemDelegate {
            id: item
            required property string sessionId
            required property string title
            required property string deletedDate
            objectName: "trashRow_" + sessionId
            width: ListView.view.width
            text: title
            contentItem: RowLayout {
                spacing: 8
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: item.title
                        elide: Text.ElideRight
                        color: Theme.text
                    }
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Deleted %1").arg(item.deletedDate)
                        font.pixelSize: 12
                        color: Theme.text; opacity: 0.75
                    }
                }
                Button {
                    objectName: "restoreButton"
                    text: qsTr("Restore")
                    flat: true
                    // Later: the row goes away with the model's reset.
                    onClicked: Qt.callLater(dialog.library.restore, item.sessionId)
                }
                Button {
                    objectName: "eraseButton"
                    text: qsTr("Delete forever")
                    flat: true
                    onClicked: Qt.callLater(dialog.library.deleteForever, item.sessionId)
                }
            }
        }
    }
}
