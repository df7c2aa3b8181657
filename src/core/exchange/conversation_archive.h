#pragma once

#include "exchange/conversation_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Every stored conversation in one versioned JSON file, and its way back in:
//   {"format":"quillmate-archive","version":1,"exported_at":"<ISO 8601 UTC>",
//    "conversations":[{"id":"...","title":"...","messages":[<stored records as they are>]}]}
// An import is checked whole before anything changes; then a backup snapshot is made and every
// conversation is added in one batch. Nothing is overwritten: a conversation whose identifier is
// taken comes in as a copy under a fresh identifier.
class ConversationArchive
{
public:
    static constexpr const char *kFormat = "quillmate-archive";
    static constexpr int kVersion = 1;
    /// An archive file larger than this is refused unread.
    static constexpr qint64 kMaxBytes = 512LL * 1024 * 1024;

    /// The stored conversation `id`; nullopt when it is not stored or cannot be read.
    static std::optional<ConversationExport::Conversation> readStored(const QString &id);
    /// Every stored conversation that can be read, in the stored order.
    static QList<ConversationExport::Conversation> readAllStored(int *unreadable = nullptr);

    static QByteArray build(const QList<ConversationExport::Conversation> &conversations,
                            const QDateTime &exportedAt);
    /// Writes every stored conversation to `path`; "" or the reason it failed.
    static QString exportAll(const QString &path, int *written = nullptr);

    struct Parsed
    {
        QList<ConversationExport::Conversation> conversations;
        QString error; // set: the archive is refused
    };
    /// Checks an archive's text completely (format, version, every member and message).
    static Parsed parse(const QByteArray &bytes);

    struct ImportReport
    {
        int added = 0;  // conversations stored under their own identifier
        int copied = 0; // stored as copies under a fresh identifier
        QString error;  // set: nothing changed
        bool ok() const { return error.isEmpty(); }
    };
    /// Imports the archive at `path` into the store of this run.
    static ImportReport importFile(const QString &path);
    /// Imports parsed conversations (checked already).
    static ImportReport importConversations(QList<ConversationExport::Conversation> conversations);
};
