import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillmate

// A drop-down of {name} entries whose pop-up is black with bold white centred names.
ComboBox {
    id: box
    textRole: "name"
    // The read-only text inside shows the choice: a screen reader reads it as a field named by it.
    Component.onCompleted: contentItem.Accessible.name = Qt.binding(() => displayText)
    Material.elevation: GraphicsInfo.api === GraphicsInfo.Software ? 0 : 2

    // Enter and Alt+Down open the list, as a desktop's drop-downs do (Qt Quick opens it with
    // Space only, and Alt+Down would step to the next entry). The release of the same key must
    // not reach the box: it would take the highlighted entry and close the list at once.
    property bool keyOpenedList: false
    function opensList(event) {
        const modifiers = event.modifiers & ~Qt.KeypadModifier
        return ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && modifiers === Qt.NoModifier)
            || (event.key === Qt.Key_Down && modifiers === Qt.AltModifier)
    }
    Keys.onPressed: event => {
        if (!popup.visible && opensList(event)) {
            keyOpenedList = true
            popup.open()
            event.accepted = true
        }
    }
    Keys.onReleased: event => {
        if (keyOpenedList && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Down)) {
            keyOpenedList = false
            event.accepted = true
        }
    }
    font.bold: true
    delegate: ItemDelegate {
        required property var modelData
        required property int index
        width: box.popup.width
        highlighted: box.highlightedIndex === index
        contentItem: Text {
            text: parent.modelData.name
            color: Theme.text
            font.bold: true
            font.pixelSize: Theme.px(15)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
    popup.background: Rectangle {
        color: Theme.dark ? "black" : Theme.surface // the names are drawn in Theme.text
        radius: 4
    }
}
