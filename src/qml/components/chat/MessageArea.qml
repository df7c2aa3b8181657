import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// The message area: the starter suggestions while the conversation has not begun, then the
// conversation as a list that builds bubbles only as they come into view.
ColumnLayout {
    id: area
    required property ChatScreenState chatState
    property real windowHeight: Window.height
    readonly property alias listView: list
    /// The find bar's matches, outlined in the bubbles (null while nobody finds).
    property var findState: null
    signal textSheetRequested(string text)
    spacing: 0

    SuggestionPanel {
        id: suggestions
        objectName: "suggestionPanel"
        chatState: area.chatState
        visible: area.chatState.showSuggestions
        Layout.fillWidth: true
        Layout.preferredHeight: area.windowHeight * 0.8
        Layout.maximumHeight: area.windowHeight * 0.8
    }

    ListView {
        id: list
        objectName: "messageList"
        readonly property ChatScreenState chatState: area.chatState
        readonly property var findState: area.findState
        /// The message a search result opened, outlined for a moment so the eye finds it; -1 none.
        property int flashRow: -1
        signal longPressed(string text)
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: area.chatState.messages
        cacheBuffer: 200
        boundsBehavior: Flickable.StopAtBounds
        delegate: MessageBubble { }
        ScrollBar.vertical: ScrollBar { }
        onLongPressed: text => area.textSheetRequested(text)

        NumberAnimation {
            id: scrollAnimation
            target: list
            property: "contentY"
            duration: 300
            easing.type: Easing.OutCubic
            onFinished: list.positionViewAtEnd()
        }

        function scrollToEnd() {
            // Nothing to do while the list is not on screen.
            if (!visible || height <= 0 || count === 0)
                return
            forceLayout()
            const end = Math.max(originY, originY + contentHeight - height)
            scrollAnimation.stop()
            scrollAnimation.from = contentY
            scrollAnimation.to = end
            scrollAnimation.start()
        }
    }

    Connections {
        target: area.chatState
        // After the frame that lays the new message out.
        function onScrollToBottomRequested() { Qt.callLater(list.scrollToEnd) }
    }

    // --- positioning a message (search results, find) ---
    property string pendingSession: ""
    property int pendingRow: -1

    /// Brings message `row` into view: centred, or just inside the view when `nearest` is true.
    function positionAtMessage(row, nearest) {
        if (row < 0 || row >= list.count)
            return
        scrollAnimation.stop()
        list.forceLayout()
        list.positionViewAtIndex(row, nearest ? ListView.Contain : ListView.Center)
    }
    /// Shows message `row` once the session `sessionId` has been loaded into the list.
    function revealAfterLoad(sessionId, row) {
        pendingSession = sessionId
        pendingRow = row
        list.flashRow = -1
    }
    Timer {
        id: flashTimer
        interval: 2500
        onTriggered: list.flashRow = -1
    }
    Connections {
        target: area.chatState.messages
        function onModelReset() {
            if (area.pendingSession === "" || area.chatState.conversation.sessionId !== area.pendingSession)
                return
            area.pendingSession = ""
            revealTimer.rounds = 0
            revealTimer.restart()
            list.flashRow = area.pendingRow
            flashTimer.restart()
        }
    }
    // Positioned again over a few frames: the suggestions make way and the bubbles above take
    // their real heights only after the first layout, which moves the row from where it was put.
    Timer {
        id: revealTimer
        property int rounds: 0
        interval: 30
        repeat: true
        onTriggered: {
            area.positionAtMessage(area.pendingRow, false)
            if (++rounds >= 5)
                stop()
        }
    }
    // --- end of positioning a message ---
}
