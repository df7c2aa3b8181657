import QtQuick
import QtQuick.Controls
import Quillmate

// Rises from the bottom with a message's text as plain, selectable white text.
Drawer {
    id: sheet
    // Focus goes back where it was when this closes.
    PopupFocusReturn { popup: sheet }
    property string text
    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
    height: Math.min(content.implicitHeight + 48, parent ? parent.height * 0.7 : 400)
    Overlay.modal: Rectangle { color: Theme.scrim }
    background: Rectangle { color: Theme.textSheet; radius: 12 }

    ScrollView {
        anchors.fill: parent
        anchors.margins: 24
        contentWidth: availableWidth
        TextEdit {
            id: content
            objectName: "sheetText"
            width: parent.width
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            color: Theme.text
            font.pixelSize: Theme.px(16)
            text: sheet.text
        }
    }
}
