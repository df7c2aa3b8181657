#pragma once

#include "chat/chat_message.h"

#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <stdexcept>

// A stored session document that is not valid JSON or lacks / mistypes "messages" or "title".
class ChatStorageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Conversations kept in the preference store: "all_sessions" lists the session identifiers in
// the order they were first saved; "session_<id>" holds {"messages":[...],"title":"..."} compactly.
class ChatStorage
{
public:
    static QCoro::Task<> saveSession(QString sessionId, ChatMessages messages, QString title);
    static QCoro::Task<ChatMessages> loadSession(QString sessionId);
    static QCoro::Task<QStringList> getAllSessions();
    static QCoro::Task<QString> getSessionTitle(QString sessionId);
    static QCoro::Task<> clearSession(QString sessionId);

    /// The compact JSON text of a session document (exposed for tests and benchmarks).
    static std::string sessionDocument(const ChatMessages &messages, const QString &title);
};
