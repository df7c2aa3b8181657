import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillmate

// One sign-in button, built from a label, an icon, a background colour and the action to run.
// While busy it is disabled and a small spinner stands in place of the icon; the label stays.
Button {
    id: control

    required property string label
    required property Component iconComponent
    required property color backgroundColor
    required property var runAction
    property bool busy: false

    enabled: !busy
    implicitWidth: Math.max(280, row.implicitWidth + leftPadding + rightPadding)
    implicitHeight: 48
    Material.background: backgroundColor
    Material.foreground: "white"
    // Raised; the software renderer (offscreen, tests) cannot draw the shadow.
    Material.elevation: GraphicsInfo.api === GraphicsInfo.Software ? 0 : 2
    onClicked: runAction()
    Accessible.name: label

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: 12
            Item {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                Loader {
                    objectName: "authButtonIcon"
                    anchors.fill: parent
                    active: !control.busy
                    sourceComponent: control.iconComponent
                }
                BusyIndicator {
                    objectName: "authButtonSpinner"
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    padding: 0
                    visible: control.busy
                    running: control.busy
                    Material.accent: "white"
                }
            }
            Label {
                objectName: "authButtonLabel"
                text: control.label
                color: "white"
                opacity: control.enabled ? 1.0 : 0.7
                font.bold: true
                font.pixelSize: Theme.px(15)
            }
        }
    }
}
