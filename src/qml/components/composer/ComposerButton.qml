import QtQuick
import QtQuick.Controls
import Quillmate

// A flat composer button: one glyph, named in a tooltip.
ToolButton {
    id: button
    property string iconName
    property color iconColor: Theme.icon
    property string tip
    implicitWidth: 40
    implicitHeight: 40
    padding: 8
    contentItem: Item {
        implicitWidth: 22
        implicitHeight: 22
        ComposerIcon {
            anchors.centerIn: parent
            name: button.iconName
            color: button.enabled ? button.iconColor : Theme.iconDisabled
        }
    }
    ToolTip.visible: hovered
    ToolTip.text: tip
    ToolTip.delay: 500
    Accessible.name: tip
    // A screen reader's press: Qt 6.4 leaves buttons with their own attached Accessible unpressed.
    Accessible.onPressAction: button.clicked()
}
