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

    // Kept inside the window: a control at its edge (the drawer's rows) would lose that side.
    function place() {
        if (!shown || !frame.parent)
            return
        const p = target.mapToItem(frame.parent, 0, 0)
        const b = frame.border.width
        const left = Math.max(0, p.x - b)
        const top = Math.max(0, p.y - b)
        const right = Math.min(frame.parent.width > 0 ? frame.parent.width : p.x + target.width + b,
                               p.x + target.width + b)
        const bottom = Math.min(frame.parent.height > 0 ? frame.parent.height : p.y + target.height + b,
                                p.y + target.height + b)
        frame.x = left
        frame.y = top
        frame.width = Math.max(2 * b, right - left)
        frame.height = Math.max(2 * b, bottom - top)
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
