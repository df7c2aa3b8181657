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
