import QtQuick
import QtQuick.Controls
import Quillmate

// A ring in the accent colour around the control that has keyboard focus (reached with Tab or
// the arrows, not by a click). The ring itself is drawn in the window's overlay, above
// everything, popups included; this item only anchors it to its window.
Item {
    id: root
    /// The control with keyboard focus in this window, if any.
    readonly property Item target: Window.activeFocusItem
    /// True while a control shows keyboard focus.
    readonly property bool shown: target !== null && target.visualFocus === true && target.visible
    /// The drawn ring.
    readonly property alias frame: frame

    function place() {
        if (!shown || !frame.parent)
            return
        const p = target.mapToItem(frame.parent, 0, 0)
        frame.x = p.x - frame.border.width
        frame.y = p.y - frame.border.width
        frame.width = target.width + 2 * frame.border.width
        frame.height = target.height + 2 * frame.border.width
    }
    onTargetChanged: place()
    onShownChanged: place()

    Rectangle {
        id: frame
        parent: root.Overlay.overlay ? root.Overlay.overlay : root
        z: 1000000
        visible: root.shown
        color: "transparent"
        border.width: Theme.focusRingWidth
        border.color: Theme.accent
        radius: 4
        onParentChanged: root.place()
    }
    // The focused control may move (scrolling, a drawer sliding): follow it while shown.
    Timer {
        interval: 100
        repeat: true
        running: root.shown
        onTriggered: root.place()
    }
}
