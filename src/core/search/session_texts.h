#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

// The texts of a stored session document that search reads: the title and each message's "text"
// ("" for a message without one, such as a picture). The document is read in one pass without
// building it: values nobody searches, above all the pictures' base64, are stepped over and never
// copied or decoded.
struct SessionTexts
{
    QString title;
    QStringList messages;

    /// The texts of `document`; nullopt when it is not JSON or lacks its "messages" array or
    /// its "title" string (the documents the conversation itself cannot open).
    static std::optional<SessionTexts> read(std::string_view document);
};
