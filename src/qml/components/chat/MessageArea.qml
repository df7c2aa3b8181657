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
}
