import QtQuick
import QtQuick.Controls
import Quillmate

// Holds one piece of an answer that may be wider than the bubble (a table, a code block): it is
// shown at its full width and scrolls sideways inside the bubble instead of being squeezed or cut.
// A touchpad or a tilting wheel scrolls it, so does the mouse wheel with Shift, the scroll bar
// under it, and the arrow keys (Home, End) once it has focus. A drag still selects text, and the
// plain wheel still scrolls the conversation.
Control {
    id: scroller
    /// The piece shown; its implicit size is the room it needs.
    required property Item piece
    /// The widest the scroller may be (the bubble's body).
    property real available: 400
    /// How far the piece is scrolled to the left, from 0 to maxOffset.
    property real offset: 0
    readonly property real maxOffset: Math.max(0, Math.ceil(piece.implicitWidth) - width)
    readonly property bool scrolls: maxOffset > 0
    /// One step of the arrow keys and of one notch of the wheel.
    readonly property real step: 48

    function scrollTo(x) {
        offset = Math.max(0, Math.min(maxOffset, x))
    }
    function scrollBy(dx) {
        scrollTo(offset + dx)
    }
    // A wheel notch is 120 eighths of a degree; a touchpad reports pixels.
    function wheelDistance(pixels, angle) {
        return pixels !== 0 ? pixels : angle / 120 * step
    }
    onMaxOffsetChanged: scrollTo(offset)

    implicitWidth: Math.ceil(piece.implicitWidth)
    implicitHeight: Math.ceil(piece.implicitHeight) + (scrolls ? bar.height + 2 : 0)
    width: Math.min(implicitWidth, available)
    height: implicitHeight
    padding: 0
    clip: true
    focusPolicy: scrolls ? Qt.TabFocus : Qt.NoFocus
    Accessible.role: Accessible.Grouping
    Accessible.name: scrolls ? qsTr("Wide content: the arrow keys scroll it sideways") : ""

    contentItem: Item {
        // The piece, moved to the left by the offset.
        data: [ scroller.piece ]
        Binding { target: scroller.piece; property: "x"; value: -scroller.offset }
        Binding { target: scroller.piece; property: "y"; value: 0 }
    }

    ScrollBar {
        id: bar
        objectName: "sideScrollBar"
        orientation: Qt.Horizontal
        policy: ScrollBar.AlwaysOn
        visible: scroller.scrolls
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        size: scroller.piece.implicitWidth > 0 ? scroller.width / scroller.piece.implicitWidth : 1
        position: scroller.piece.implicitWidth > 0 ? scroller.offset / scroller.piece.implicitWidth : 0
        onPositionChanged: if (pressed || active) scroller.scrollTo(position * scroller.piece.implicitWidth)
    }

    // Sideways deltas (a touchpad, a tilting wheel) scroll the piece; an upright one passes on
    // to the conversation unless Shift is held.
    WheelHandler {
        objectName: "sidewaysWheel"
        target: null // only the signal: the offset moves, not the item
        enabled: scroller.scrolls
        orientation: Qt.Horizontal
        onWheel: event => scroller.scrollBy(-scroller.wheelDistance(event.pixelDelta.x, event.angleDelta.x))
    }
    WheelHandler {
        objectName: "shiftWheel"
        target: null
        enabled: scroller.scrolls
        orientation: Qt.Vertical
        acceptedModifiers: Qt.ShiftModifier
        onWheel: event => scroller.scrollBy(-scroller.wheelDistance(event.pixelDelta.y, event.angleDelta.y))
    }

    Keys.onLeftPressed: scrollBy(-step)
    Keys.onRightPressed: scrollBy(step)
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Home) {
            scrollTo(0)
            event.accepted = true
        } else if (event.key === Qt.Key_End) {
            scrollTo(maxOffset)
            event.accepted = true
        }
    }
}
