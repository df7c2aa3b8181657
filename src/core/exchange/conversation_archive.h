#pragma once

#include "exchange/conversation_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QList>
#include <QString>

#include <optional>

// Every stored conversation in one versioned JSON file, and its way back in:
//   {"format":"quillmate-archive","version":1,"exported_at":"<ISO 8601 UTC>",
//    "conversations":[{"id":"...","title":"...","messages":[<stored records as they are>]}]}
// A conversation in a folder carries the folder's name after its messages ("folder":"..."); a
// reader that does not know the member passes over it. An import is checked whole before
// anything changes; then a backup snapshot is made and every conversation is added in one batch,
// together with its folder (merged into a stored folder of the same name, else made). Nothing
// is overwritten: a conversation whose identifier is taken comes in as a copy under a fresh
// identifier.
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

    /// `folders` names the folder of a conversation by its id (none when absent).
    static QByteArray build(const QList<ConversationExport::Conversation> &conversations,
                            const QDateTime &exportedAt, const QHash<QString, QString> &folders = {});
    /// Writes every stored conversation to `path`, or only those in the folder named `folder`
    /// when it is not empty; "" or the reason it failed.
    static QString exportAll(const QString &path, int *written = nullptr, const QString &folder = {});

    struct Parsed
    {
        QList<ConversationExport::Conversation> conversations;
        QStringList folders; // per conversation, the name of its folder ("" for none)
        QString error;       // set: the archive is refused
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
    /// Imports parsed conversations (checked already); `folders` as in Parsed (may be empty).
    static ImportReport importConversations(QList<ConversationExport::Conversation> conversations,
                                            const QStringList &folders = {});
};
