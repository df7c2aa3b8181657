#pragma once

#include "model/chat_message.h"

#include <QString>

#include <stdexcept>
#include <string>

// A stored session document that is not valid JSON or lacks / mistypes "messages" or "title".
class SessionDocumentError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One stored conversation: {"messages":[...],"title":"..."}, compact, non-ASCII as itself.
struct SessionDocument
{
    ChatMessages messages;
    QString title;

    /// The document's JSON text.
    static std::string toJson(const ChatMessages &messages, const QString &title);
    /// Reads a document; throws SessionDocumentError on anything else.
    static SessionDocument fromJson(const QString &text);
    /// The same from UTF-8 text, without converting it first.
    static SessionDocument fromUtf8(const std::string &text);
};
