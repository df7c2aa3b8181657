import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// A folder in the drawer: an arrow that shows or hides its conversations, its name, how many
// conversations it holds, and a button for its actions. Lit as the target of a dragged
// conversation.
ItemDelegate {
    id: row
    required property string folderId
    required property string folderName
    required property int folderCount
    required property bool collapsed
    /// Lit while a dragged conversation would go into this folder.
    property bool dropHighlighted: false
    signal toggleRequested(string folderId, bool collapse)
    signal actionsRequested(string folderId, string folderName, Item anchor)

    objectName: "folderRow_" + folderId
    text: folderName
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: collapsed ? qsTr("Folder %1, %2 conversations, collapsed").arg(folderName).arg(folderCount)
                               : qsTr("Folder %1, %2 conversations, expanded").arg(folderName).arg(folderCount)

    contentItem: RowLayout {
        spacing: 8
        Icon {
            objectName: "folderArrow"
            name: row.collapsed ? "collapsed" : "expand"
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
        }
        Icon {
            name: "folder"
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
        }
        Label {
            id: nameLabel
            objectName: "folderName"
            Layout.fillWidth: true
            text: row.folderName
            elide: Text.ElideRight
            font.bold: true
            color: Theme.text
        }
        Label {
            objectName: "folderCount"
            text: row.folderCount
            color: Theme.text
            opacity: 0.7
        }
        IconButton {
            id: actions
            objectName: "folderActions"
            iconName: "more"
            tip: qsTr("Folder actions")
            onClicked: row.actionsRequested(row.folderId, row.folderName, actions)
        }
    }
    Rectangle {
        objectName: "dropHighlight"
        anchors.fill: parent
        visible: row.dropHighlighted
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.25)
        border.color: Theme.accent
        border.width: 2
        radius: 4
    }
    ToolTip.visible: hovered && nameLabel.truncated
    ToolTip.text: folderName
    ToolTip.delay: 500

    onClicked: toggleRequested(folderId, !collapsed)
    onPressAndHold: actionsRequested(folderId, folderName, actions)
    Keys.onLeftPressed: event => {
        if (!collapsed) toggleRequested(folderId, true)
        else event.accepted = false
    }
    Keys.onRightPressed: event => {
        if (collapsed) toggleRequested(folderId, false)
        else event.accepted = false
    }
}
