import QtQuick
import QtQuick.Controls
import Quillmate

// A menu item drawn as an icon followed by its label.
MenuItem {
    id: entry
    property string iconName
    property color iconColor: Theme.icon
    contentItem: Row {
        spacing: 12
        leftPadding: 4
        Icon { name: entry.iconName; color: entry.iconColor; anchors.verticalCenter: parent.verticalCenter }
        Text {
            text: entry.text
            color: Theme.text
            font.pixelSize: Theme.px(15)
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
