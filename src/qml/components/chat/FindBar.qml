import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// Find in this conversation (Ctrl+F): a bar above the messages with the field, "n of m" and
// the previous / next buttons. Enter goes to the next match, Shift+Enter to the previous one,
// Escape closes the bar.
Rectangle {
    id: bar
    required property ChatScreenState chatState
    readonly property alias findState: finder
    /// The find state, for bindings elsewhere (Qt 6.4's compiled bindings read the alias as
    /// undefined from another file).
    function finderState() { return finder }
    readonly property alias field: field
    /// The current match moved: the view should bring it into sight.
    signal currentMatchChanged()

    visible: false
    implicitHeight: visible ? row.implicitHeight + 8 : 0
    color: Theme.titleBar

    function show() {
        visible = true
        field.selectAll()
        field.forceActiveFocus()
    }
    function hide() {
        visible = false
        field.text = ""
    }
    // The screen's Escape closes the topmost of its popups and this bar alike.
    readonly property bool opened: visible
    function close() { hide() }

    FindInConversationState {
        id: finder
        messages: bar.chatState.messages
        query: bar.visible ? field.text : ""
        onCurrentChanged: bar.currentMatchChanged()
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 4
        spacing: 4

        TextField {
            id: field
            objectName: "findField"
            Layout.fillWidth: true
            placeholderText: qsTr("Find in this chat")
            Accessible.name: qsTr("Find in this chat")
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    if (event.modifiers & Qt.ShiftModifier)
                        finder.previous()
                    else
                        finder.next()
                    event.accepted = true
                } else if (event.key === Qt.Key_Escape) {
                    bar.hide()
                    event.accepted = true
                }
            }
        }
        Label {
            objectName: "findCount"
            text: finder.countText
            opacity: 0.8
        }
        IconButton {
            objectName: "findPrevious"
            iconName: "arrowUp"
            tip: qsTr("Previous match")
            enabled: finder.count > 0
            onClicked: finder.previous()
        }
        IconButton {
            objectName: "findNext"
            iconName: "arrowDown"
            tip: qsTr("Next match")
            enabled: finder.count > 0
            onClicked: finder.next()
        }
        IconButton {
            objectName: "findClose"
            iconName: "close"
            tip: qsTr("Close find")
            onClicked: bar.hide()
        }
    }
}
