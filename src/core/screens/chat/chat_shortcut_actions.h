#pragma once

#include <QObject>

class ChatScreenState;
class MessageListModel;

// What the chat screen's keyboard shortcuts do beyond opening and focusing things.
class ChatShortcutActions : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    /// The row of the last answer with text (not a picture), -1 when there is none.
    static int lastAnswerRow(const MessageListModel *messages);
    /// Copies the last answer's text to the clipboard as its copy action does; false when there
    /// is no answer to copy.
    Q_INVOKABLE bool copyLastAnswer(ChatScreenState *state);
    /// Starts a new conversation without asking (Ctrl+N, the tray): the current one stays in the
    /// drawer, so nothing is lost. A conversation on screen that is still empty is kept instead of
    /// leaving an empty one behind; false then.
    Q_INVOKABLE bool startNewConversation(ChatScreenState *state);
};
