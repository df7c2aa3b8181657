import QtQuick
import QtQuick.Controls
import Quillmate

// Frame only for now; the chat screen fills it.
Item {
    id: root
    property ChatScreenState chatState: ChatScreenState { }
    Component.onCompleted: {
        chatState.initState()
        messageInput.forceActiveFocus()
    }
    Component.onDestruction: chatState.dispose()

    TextField {
        id: messageInput
        objectName: "messageInput"
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        focus: true
        placeholderText: "Message Quillmate..."
        text: root.chatState.messageController
        onTextEdited: root.chatState.messageController = text
        onAccepted: root.chatState.startSendMessage()
    }
}
