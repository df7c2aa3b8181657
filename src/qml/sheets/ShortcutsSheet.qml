import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// Every keyboard shortcut of the chat screen with what it does (F1).
BottomSheet {
    id: sheet
    title: qsTr("Keyboard shortcuts")
    defaultButton: closeButton
    objectName: "shortcutsSheet"
    /// The shortcut table (shared with the shortcut items).
    required property ShortcutListModel table

    contentItem: ColumnLayout {
        spacing: 12
        Label {
            text: sheet.title
            font.pixelSize: Theme.px(20)
            font.bold: true
        }
        Repeater {
            model: sheet.table
            delegate: RowLayout {
                required property string keys
                required property string description
                objectName: "shortcutRow_" + keys
                Layout.fillWidth: true
                spacing: 16
                Label {
                    Layout.preferredWidth: Theme.px(140)
                    text: parent.keys
                    font.bold: true
                }
                Label {
                    Layout.fillWidth: true
                    text: parent.description
                    wrapMode: Text.Wrap
                }
            }
        }
        Button {
            id: closeButton
            objectName: "shortcutsCloseButton"
            Layout.alignment: Qt.AlignRight
            text: qsTr("Close")
            onClicked: sheet.close()
        }
    }
}
