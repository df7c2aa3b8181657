#pragma once

#include "model/chat_message.h"
#include "model/session_document.h"
#include "storage/preference_store.h"

#include <QString>
#include <QStringList>

#include <qcorotask.h>

// A stored session that cannot be read.
using ChatStorageError = SessionDocumentError;

// Conversations kept in the preference store: "all_sessions" lists the session identifiers in
// the order they were first saved; "session_<id>" holds the session document. Beside them, and
// unknown to older builds: the session index (SessionIndex), a title the user gave a session
// ("custom_title_<id>") and the pinned sessions ("pinned_sessions", most recently pinned first).
class ChatStorage
{
public:
    /// One conversation as stored.
    struct StoredSession
    {
        QString id;
        QString title;
        ChatMessages messages;
    };
    /// Stores several sessions in one batch (documents and list together), each listed last
    /// unless listed already (an import); `with` holds changes that belong to them (their
    /// folders) and goes into the same batch.
    static void addSessions(const QList<StoredSession> &sessions, PreferenceStore::Batch with = {});

    static QCoro::Task<> saveSession(QString sessionId, ChatMessages messages, QString title);
    static QCoro::Task<ChatMessages> loadSession(QString sessionId);
    /// Messages and title of a session, its document parsed once, on a worker thread: opening a
    /// long conversation does not stall the UI. No document gives no messages and "New Chat";
    /// an unreadable one throws ChatStorageError.
    static QCoro::Task<SessionDocument> openSession(QString sessionId);
    static QCoro::Task<QStringList> getAllSessions();
    static QCoro::Task<QString> getSessionTitle(QString sessionId);
    /// Removes a session, after a backup snapshot of the store.
    static QCoro::Task<> clearSession(QString sessionId);

    /// The key of a session's document: "session_<id>".
    static QString documentKey(const QString &sessionId);
    static QString customTitleKey(const QString &sessionId);
    /// The title a conversation goes by everywhere (drawer, header, exports, command line): the
    /// one the user gave it, else the one stored in its document.
    static QString preferredTitle(const QString &customTitle, const QString &storedTitle);
    /// preferredTitle() with the custom title read from the store ("custom_title_<id>").
    static QString titleOf(const QString &sessionId, const QString &storedTitle);
    static constexpr const char *kAllSessions = "all_sessions";
    static constexpr const char *kPinnedSessions = "pinned_sessions";

private:
    /// openSession() once: nullopt when the document's file was changed by another program.
    static QCoro::Task<std::optional<SessionDocument>> openDocument(QString sessionId);

public:
    /// The compact JSON text of a session document (for tests and benchmarks).
    static std::string sessionDocument(const ChatMessages &messages, const QString &title);
};
