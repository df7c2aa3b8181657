import QtQuick
import QtQuick.Controls

// A menu item drawn as an icon followed by its label.
MenuItem {
    id: entry
    property string iconName
    property color iconColor: "white"
    contentItem: Row {
        spacing: 12
        leftPadding: 4
        Icon { name: entry.iconName; color: entry.iconColor; anchors.verticalCenter: parent.verticalCenter }
        Text {
            text: entry.text
            color: "white"
            font.pixelSize: 15
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
