#pragma once

#include "conversation/message_list_model.h"
#include "conversation/session_library.h"
#include "conversation/session_list_model.h"
#include "model/chat_message.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

// One conversation: its messages, the session they belong to and their persistence, and the
// list of stored sessions it can switch to.
class Conversation : public QObject
{
    Q_OBJECT
    /// The current session's messages, oldest first.
    Q_PROPERTY(MessageListModel *messages READ messages CONSTANT)
    /// The stored sessions, for the drawer.
    Q_PROPERTY(SessionListModel *sessions READ sessions CONSTANT)
    /// Rename, pin, delete and the trash of the stored sessions.
    Q_PROPERTY(SessionLibrary *library READ library CONSTANT)
    /// Identifier of the current session (ms since the epoch when it began).
    Q_PROPERTY(QString sessionId READ sessionId NOTIFY sessionIdChanged)
    /// The current session's title as the drawer shows it (a rename included), for the header.
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)

public:
    explicit Conversation(QObject *parent = nullptr);

    /// A new session identifier from the clock (ms since the epoch, floor of µs / 1000), or the
    /// next free number when that one is in use (SessionIds).
    static QString newSessionId();
    /// The title a session takes from its first user text (20 UTF-16 units, never splitting a
    /// surrogate pair).
    static QString titleFromText(const QString &text);

    MessageListModel *messages() const { return m_messages; }
    SessionListModel *sessions() const { return m_sessions; }
    SessionLibrary *library() const { return m_library; }
    const ChatMessages &messageList() const { return m_messages->list(); }
    QString sessionId() const { return m_sessionId; }
    QString title() const;
    void setSessionId(const QString &id);

    /// Appends, titles the session from its first user message, starts a save without waiting,
    /// and asks the view to scroll to the end.
    void addMessage(ChatMessage message);
    /// Adds a progress message without saving, titling or scrolling.
    void appendWithoutSave(ChatMessage message);
    /// addMessage for the session `sessionId`: an answer arriving after the user moved to
    /// another session is appended to the stored session that asked, not to the one shown.
    void addMessageTo(const QString &sessionId, ChatMessage message);
    /// appendWithoutSave while `sessionId` is shown; a progress line of a session not shown is
    /// dropped (it is never stored anyway).
    void appendWithoutSaveTo(const QString &sessionId, ChatMessage message);
    /// Appends to a stored session that is not shown, keeping its title.
    static QCoro::Task<> appendToStoredSession(QString sessionId, ChatMessage message);
    /// addVersionTo() for a stored session that is not shown.
    static QCoro::Task<> addVersionToStoredSession(QString sessionId, int first, int row, ChatMessages answer);
    /// Replaces the whole conversation (opening or clearing a session).
    void replaceMessages(ChatMessages messages);
    /// Marks message `row` of the shown session (ChatMessage::kEndedStopped...; nullptr clears
    /// the mark) and saves.
    void setEnded(int row, const char *how);
    /// Removes the shown session's last message and saves (an answer about to be replaced).
    void removeLastMessage();
    /// A regenerated answer for `sessionId`: it becomes the newest version of answer `row`, shown,
    /// and is saved; appended as an answer of its own when that row holds no answer (any more).
    void addVersionTo(const QString &sessionId, int row, ChatMessage answer);
    /// The same for an answer a tool made, of one message or more: it becomes the newest version
    /// of the answer shown in rows `first`..`row` and takes their place; appended message by
    /// message when those rows hold no answer (any more).
    void addVersionTo(const QString &sessionId, int first, int row, ChatMessages answer);
    /// Shows version `index` of message `row` (the one every action then uses) and saves.
    void showVersion(int row, int index);
    /// Drops the version message `row` shows (a failed answer about to be replaced) and saves;
    /// false when it is the message's only version.
    bool dropShownVersion(int row);
    /// Switches one message between markdown and raw text; the next save stores it.
    void toggleViewMode(int row);

    /// Reads the stored session identifiers into the session list.
    QCoro::Task<> loadAllSessions();
    /// A new, empty session, stored at once as "New Chat".
    QCoro::Task<> startNewSession();
    /// Opens a stored session; throws when its document cannot be read (nothing changes then).
    QCoro::Task<> loadSession(QString sessionId);
    /// The same; false when another session was chosen while this one was being read (the
    /// document is parsed on a worker), so nothing changed.
    QCoro::Task<bool> tryLoadSession(QString sessionId);
    /// Removes the current session from the store and empties the conversation.
    QCoro::Task<> clearSession();

Q_SIGNALS:
    void sessionIdChanged();
    void titleChanged();
    /// The view should animate the list to its end after layout.
    void scrollToEndRequested();
    /// A message was appended to session `sessionId` (shown or not); `stored` is false for a
    /// progress line that is never saved.
    void messageAdded(const QString &sessionId, const ChatMessage &message, bool stored);

private:
    /// Starts a save of the shown session without waiting.
    void save();

    MessageListModel *m_messages = nullptr;
    SessionListModel *m_sessions = nullptr;
    SessionLibrary *m_library = nullptr;
    QString m_sessionId;
    quint64 m_openGeneration = 0; // the latest loadSession() in flight
};
