import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A drop-down of {name} entries whose pop-up is black with bold white centred names.
ComboBox {
    id: box
    textRole: "name"
    Material.elevation: GraphicsInfo.api === GraphicsInfo.Software ? 0 : 2
    font.bold: true
    delegate: ItemDelegate {
        required property var modelData
        required property int index
        width: box.popup.width
        highlighted: box.highlightedIndex === index
        contentItem: Text {
            text: parent.modelData.name
            color: "white"
            font.bold: true
            font.pixelSize: 15
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
    popup.background: Rectangle {
        color: "black"
        radius: 4
    }
}
