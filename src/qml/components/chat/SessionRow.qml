import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// One stored conversation in the drawer: its title (elided, in full in a tooltip), a pin mark,
// the current one highlighted, and a button for its actions.
ItemDelegate {
    id: row
    required property string sessionId
    required property string title
    required property bool pinned
    required property bool current
    signal openRequested(string sessionId)
    signal actionsRequested(string sessionId, string title, bool pinned, Item anchor)

    objectName: "sessionRow_" + sessionId
    width: ListView.view ? ListView.view.width : implicitWidth
    text: title
    highlighted: current
    Accessible.name: title
    focusPolicy: Qt.StrongFocus

    contentItem: RowLayout {
        spacing: 8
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
    ToolTip.visible: hovered && titleLabel.truncated
    ToolTip.text: title
    ToolTip.delay: 500

    onClicked: openRequested(sessionId)
    onPressAndHold: actionsRequested(sessionId, title, pinned, actions)
}
