import QtQuick
import Quillmate

// The answer arriving right now, below the last message (or in the place of the answer it is a
// new version of): an answer bubble whose rows are the streamed text's blocks. Full rows never change; only the last one is drawn again as text comes
// in. Its accessible name stays the same while it grows: the stored answer is announced once,
// when it replaces this bubble.
Item {
    id: live
    required property ChatScreenState chatState
    /// The list this bubble is drawn in: rows far outside its view drop their items.
    property Flickable view: null
    readonly property StreamingAnswer answer: chatState.streamingAnswer
    property real listWidth: 400
    /// The row this bubble stands in: the answer being regenerated; -1 below the messages.
    property int row: -1
    /// Where this bubble's top is in the list's content (it is a footer, or inside a row).
    property real yInList: y
    readonly property real bodyMaxWidth: Math.max(120, Math.min(listWidth * 0.85, 720) - 2 * bubble.padding)

    width: listWidth
    visible: answer.active && answer.replacesRow === row
    height: visible ? bubble.height + 12 : 0

    Rectangle {
        id: bubble
        objectName: "liveBubble"
        readonly property int padding: 12
        Accessible.role: Accessible.ListItem
        Accessible.name: qsTr("Quillmate is answering")
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.topMargin: 6
        color: Theme.botBubble
        radius: 14
        width: rows.width + 2 * padding
        height: rows.height + 2 * padding

        Column {
            id: rows
            objectName: "liveRows"
            x: bubble.padding
            y: bubble.padding
            spacing: 6
            width: {
                let w = 0
                for (let i = 0; i < children.length; ++i)
                    w = Math.max(w, children[i].width || 0)
                return Math.ceil(w)
            }
            Repeater {
                id: rowsRepeater
                model: live.answer.blocks
                // A long answer has a hundred rows or so; only those near the view keep their
                // text items (and their memory), the others keep just their size.
                delegate: Item {
                    id: row
                    required property var blocks
                    required property int index
                    readonly property bool isLast: index === rowsRepeater.count - 1
                    property real shownWidth: 0
                    property real shownHeight: 0
                    readonly property real topInList: live.yInList + bubble.y + rows.y + y
                    readonly property bool nearView: live.view === null || isLast || shownHeight === 0
                        || (topInList + shownHeight > live.view.contentY - live.view.height
                            && topInList < live.view.contentY + 2 * live.view.height)
                    width: body.item ? body.item.width : shownWidth
                    height: body.item ? body.item.height : shownHeight
                    Loader {
                        id: body
                        active: row.nearView
                        sourceComponent: MarkdownBody {
                            growing: true
                            blocks: row.blocks
                            maxWidth: live.bodyMaxWidth
                            onCopyCodeRequested: code => live.chatState.messageActions.copyCode(code)
                            onWidthChanged: row.shownWidth = width
                            onHeightChanged: row.shownHeight = height
                        }
                    }
                }
            }
        }
    }
}
