#pragma once

#include "model/chat_message.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

// One conversation as a file for people or other programs: Markdown (pictures as files in a
// "<name>_files" folder beside it, linked relatively), one self-contained HTML page (inline CSS,
// pictures as data: URLs, every character of the conversation escaped, no script can run), or
// JSON in the archive's per-conversation form.
class ConversationExport
{
public:
    enum class Format { Markdown, Html, Json };
    /// "md", "html" or "json"; nullopt for anything else.
    static std::optional<Format> formatFromName(const QString &name);
    static QString extension(Format format);

    struct Conversation
    {
        QString id;
        QString title;
        ChatMessages messages;
    };

    /// A picture the Markdown text links to, to be written at `relativePath`.
    struct Attachment
    {
        QString relativePath; // "<name>_files/image-1.png"
        QByteArray bytes;
    };
    struct Markdown
    {
        QString text;
        QList<Attachment> attachments;
    };

    /// The Markdown text; `fileBaseName` is the .md file's name without its extension.
    static Markdown toMarkdown(const Conversation &conversation, const QString &fileBaseName);
    static QString toHtml(const Conversation &conversation);
    /// {"id", "title", "messages": [the stored records as they are]}.
    static nlohmann::ordered_json toJsonObject(const Conversation &conversation);
    static QByteArray toJson(const Conversation &conversation);

    /// Writes the conversation to `path` in `format` (the Markdown's pictures beside it).
    /// Returns "" or the reason it failed.
    static QString writeFile(const Conversation &conversation, Format format, const QString &path);
};
