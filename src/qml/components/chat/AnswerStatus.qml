import QtQuick
import Quillmate

// Says new answers, and notices about the user's own actions, to a screen reader while keyboard
// focus stays in the composer. Qt 6.4 has no announcement call; what it does send over AT-SPI is
// a name change (object:property-change:accessible-name) of this status bar, which screen
// readers speak for a status bar and which the AT-SPI test receives. Moving focus to the answer
// would be heard too, but would take the user out of the composer.
Item {
    id: status
    required property ChatScreenState chatState
    readonly property alias announcer: announcer

    // Drawn as nothing, yet showing: readers skip events of hidden objects.
    width: 1
    height: 1
    Accessible.role: Accessible.StatusBar
    Accessible.name: announcer.text

    AnswerAnnouncer {
        id: announcer
        messages: status.chatState.messages
        readAloudSpeaking: status.chatState.messageActions.isSpeaking
    }
    Connections {
        target: status.chatState
        function onNoticeRequested(text) { announcer.announce(text) }
        function onRetryNoticeRequested(text) { announcer.announce(text) }
    }
}
