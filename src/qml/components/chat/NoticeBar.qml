import QtQuick
import QtQuick.Controls

// A transient one-line notice at the bottom of the window; a newer one replaces it. It lives in
// the window's overlay above every sheet and dialog (and their dimming): notices raised while a
// sheet stays open must be seen.
Rectangle {
    id: bar
    property int durationMs: 4000
    property alias text: label.text
    function show(message) {
        label.text = message
        visible = true
        timer.restart()
    }
    visible: false
    color: "#323232"
    radius: 4
    height: 48
    width: Math.min(parent ? parent.width - 32 : 560, Math.max(280, label.implicitWidth + 32))
    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height - height - 16 : 0
    z: 10000

    Label {
        id: label
        objectName: "noticeText"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        verticalAlignment: Text.AlignVCenter
        color: "white"
        elide: Text.ElideRight
    }
    Timer {
        id: timer
        interval: bar.durationMs
        onTriggered: bar.visible = false
    }
}
