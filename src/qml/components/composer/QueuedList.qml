import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// Messages sent while an answer was on its way: each waits, shown above the composer in the order
// it goes out, and can be taken back before its turn.
Column {
    id: list
    property ChatScreenState chatState
    readonly property QueuedMessages queued: chatState ? chatState.queued : null
    visible: queued !== null && queued.count > 0
    spacing: 4
    height: visible ? implicitHeight : 0

    Repeater {
        model: list.queued
        delegate: Rectangle {
            id: entry
            required property int index
            required property string text
            required property string attachment
            width: list.width
            height: row.implicitHeight + 8
            radius: 8
            color: Theme.card
            border.color: Theme.cardBorder
            objectName: "queuedMessage"
            Accessible.role: Accessible.ListItem
            Accessible.name: qsTr("Waiting to be sent: %1").arg(entry.text)

            RowLayout {
                id: row
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 4
                spacing: 8
                Label {
                    text: qsTr("Waiting")
                    color: Theme.icon
                    font.italic: true
                }
                Label {
                    Layout.fillWidth: true
                    text: entry.attachment === "" ? entry.text : entry.text + "  📎 " + entry.attachment
                    color: Theme.text
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                ComposerButton {
                    objectName: "removeQueued"
                    iconName: "close"
                    tip: qsTr("Do not send")
                    onClicked: list.queued.remove(entry.index)
                }
            }
        }
    }
}
