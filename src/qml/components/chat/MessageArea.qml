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
        ScrollBar.vertical: ScrollBar { id: scrollBar }
        onLongPressed: text => area.textSheetRequested(text)

        // --- following the live answer ---
        // The answer arriving grows below the last message. The view keeps its end in sight while
        // the user is at the bottom; scrolling up leaves the view where the user put it.
        footer: LiveAnswerBubble {
            chatState: area.chatState
            view: list
            listWidth: list.width
        }
        readonly property bool streaming: area.chatState.streamingAnswer.active
        /// True while the view keeps the end of the list in sight. Only the user's own scrolling
        /// (drag, flick, wheel, scroll bar) decides it: the list moves itself while it measures
        /// the bubbles above, and that is no reason to stop following.
        property bool following: true
        readonly property bool userScrolling: moving || scrollBar.pressed
        function isAtEnd() {
            return contentY + height >= originY + contentHeight - 2
        }
        function showEnd() {
            contentY = Math.max(originY, originY + contentHeight - height)
        }
        function followIfAtEnd() {
            if (streaming && following && !userScrolling && !scrollAnimation.running)
                showEnd()
        }
        onMovementEnded: following = isAtEnd()
        onContentHeightChanged: followIfAtEnd()
        onHeightChanged: followIfAtEnd()
        onStreamingChanged: followIfAtEnd()
        Connections {
            target: scrollBar
            function onPressedChanged() {
                if (!scrollBar.pressed)
                    list.following = list.isAtEnd()
            }
        }

        RoundButton {
            id: jumpButton
            objectName: "jumpToLatestButton"
            parent: list
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            visible: list.streaming && !list.following
            // Reached with Tab; a click does not take focus from where the user types.
            focusPolicy: Qt.TabFocus
            text: qsTr("Jump to latest")
            Accessible.name: qsTr("Jump to latest")
            Accessible.description: qsTr("Scrolls to the end of the answer and follows it again")
            onClicked: {
                list.following = true
                list.showEnd()
            }
        }
        // --- end of following the live answer ---

        NumberAnimation {
            id: scrollAnimation
            target: list
            property: "contentY"
            duration: 300
            easing.type: Easing.OutCubic
            onFinished: {
                list.positionViewAtEnd()
                list.following = true
            }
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
            following = true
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
        // Shown on purpose: a growing answer does not take the view away from it.
        list.following = list.isAtEnd()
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
