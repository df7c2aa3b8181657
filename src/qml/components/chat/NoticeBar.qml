import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillmate

// A transient one-line notice at the bottom of the window; a newer one replaces it. It lives in
// the window's overlay above every sheet and dialog (and their dimming): notices raised while a
// sheet stays open must be seen. A notice may carry one action (a button at its end); it then
// stays twice as long.
Rectangle {
    id: bar
    property int durationMs: 4000
    property alias text: label.text
    property string actionText: ""
    signal actionTriggered()
    function show(message, action) {
        label.text = message
        actionText = action === undefined ? "" : action
        visible = true
        timer.interval = actionText === "" ? durationMs : 2 * durationMs
        timer.restart()
    }
    visible: false
    color: Theme.notice
    radius: 4
    height: 48
    width: Math.min(parent ? parent.width - 32 : 560,
                    Math.max(280, label.implicitWidth + 32 + (actionButton.visible ? actionButton.implicitWidth + 8 : 0)))
    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height - height - 16 : 0
    z: 10000

    Label {
        id: label
        objectName: "noticeText"
        anchors.left: parent.left
        anchors.right: actionButton.visible ? actionButton.left : parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: actionButton.visible ? 8 : 16
        verticalAlignment: Text.AlignVCenter
        color: Theme.onNotice
        elide: Text.ElideRight
    }
    Button {
        id: actionButton
        objectName: "noticeAction"
        visible: bar.actionText !== ""
        text: bar.actionText
        flat: true
        // The bar is dark in both themes: the window's accent or grey text would not read on it.
        Material.foreground: Theme.noticeAction
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        onClicked: {
            bar.visible = false
            bar.actionTriggered()
        }
    }
    Timer {
        id: timer
        interval: bar.durationMs
        onTriggered: bar.visible = false
    }
}
