import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// One stored conversation in the drawer: its title (elided, in full in a tooltip), a pin mark,
// the current one highlighted, and a button for its actions. With a drag target, a handle at its
// start drags it (onto a folder): the row's own press-and-hold opens its actions, and a sideways
// drag on the row belongs to the drawer.
ItemDelegate {
    id: row
    required property string sessionId
    required property string title
    required property bool pinned
    required property bool current
    /// The item a drag of the handle moves (the drawer's drag image); null shows no handle.
    property Item dragTarget: null
    /// Lit while a dragged conversation would go where this row is.
    property bool dropHighlighted: false
    signal openRequested(string sessionId)
    signal actionsRequested(string sessionId, string title, bool pinned, Item anchor)
    /// The handle was pressed at `x`,`y` of the row: the drag image goes over the row.
    signal dragPressed(string sessionId, string title, real x, real y)
    /// The handle moved past the drag distance: the drag began.
    signal dragStarted(string sessionId)
    /// The handle was let go (`canceled`: the press was taken away, as by a closing drawer).
    signal dragReleased(string sessionId, bool canceled)

    objectName: "sessionRow_" + sessionId
    width: ListView.view ? ListView.view.width : implicitWidth
    text: title
    highlighted: current
    Accessible.name: title
    focusPolicy: Qt.StrongFocus

    contentItem: RowLayout {
        spacing: 8
        Icon {
            id: handle
            objectName: "dragHandle"
            visible: row.dragTarget !== null
            name: "drag"
            opacity: row.hovered || dragArea.pressed ? 1 : 0.45
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            MouseArea {
                id: dragArea
                objectName: "dragArea"
                anchors.fill: parent
                anchors.margins: -8
                cursorShape: drag.active ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                // Neither the list's flick nor the drawer's swipe may take the press over.
                preventStealing: true
                drag.target: row.dragTarget
                drag.axis: Drag.XAndYAxis
                hoverEnabled: true
                Accessible.role: Accessible.Grip
                Accessible.name: qsTr("Drag to a folder")
                ToolTip.visible: containsMouse && !pressed
                ToolTip.text: Accessible.name
                ToolTip.delay: 500
                onPressed: mouse => {
                    const at = mapToItem(row, mouse.x, mouse.y)
                    row.dragPressed(row.sessionId, row.title, at.x, at.y)
                }
                drag.onActiveChanged: if (drag.active) row.dragStarted(row.sessionId)
                onReleased: row.dragReleased(row.sessionId, false)
                onCanceled: row.dragReleased(row.sessionId, true)
            }
        }
        Icon {
            objectName: "pinMark"
            visible: row.pinned
            name: "pin"
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
        }
        Label {
            id: titleLabel
            objectName: "rowTitle"
            Layout.fillWidth: true
            text: row.title
            elide: Text.ElideRight
            font.bold: row.current
            color: Theme.text
        }
        IconButton {
            id: actions
            objectName: "rowActions"
            iconName: "more"
            tip: qsTr("Conversation actions")
            onClicked: row.actionsRequested(row.sessionId, row.title, row.pinned, actions)
        }
    }
    Rectangle {
        objectName: "dropHighlight"
        anchors.fill: parent
        visible: row.dropHighlighted
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.18)
    }
    ToolTip.visible: hovered && titleLabel.truncated && !dragArea.pressed
    ToolTip.text: title
    ToolTip.delay: 500

    onClicked: openRequested(sessionId)
    onPressAndHold: actionsRequested(sessionId, title, pinned, actions)
}
