import QtQuick
import QtQuick.Controls

// A flat button that shows one white icon and names itself in a tooltip.
ToolButton {
    id: button
    property string iconName
    property bool crossed: false
    property string tip
    // A press puts the tooltip away until the pointer comes back: what the button opened (a
    // menu below it) would otherwise lie under the tooltip.
    property bool tipDismissed: false
    onHoveredChanged: if (!hovered) tipDismissed = false
    onPressed: tipDismissed = true
    implicitWidth: 36
    implicitHeight: 36
    padding: 8
    contentItem: Item {
        implicitWidth: 20
        implicitHeight: 20
        Icon {
            anchors.centerIn: parent
            name: button.iconName
            crossed: button.crossed
        }
    }
    ToolTip.visible: tip !== "" && hovered && !tipDismissed
    ToolTip.text: tip
    ToolTip.delay: 500
    Accessible.name: tip
    // A screen reader's press: Qt 6.4 leaves buttons with their own attached Accessible unpressed.
    Accessible.onPressAction: button.clicked()
}
