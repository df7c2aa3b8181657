/*
 * Writes a conversation as one JSON text and reads it back strictly: a single bad message rejects
 * the whole document. fromJson() only converts to UTF-8 and leaves the checks to fromUtf8().
 */
#include "session_document.h"

using nlohmann::ordered_json;

std::string SessionDocument::toJson(const ChatMessages &messages, const QString &title)
{
    // Written piece by piece so that only one record at a time is turned into JSON: a session
    // can hold megabytes of pictures.
    std::string out = "{\"messages\":[";
    bool first = true;
    for (const ChatMessage &m : messages) {
        if (!first)
            out += ',';
        first = false;
        // Compact output with non-ASCII kept. Bytes that are not valid UTF-8 are replaced instead
        // of making dump() throw.
        out += m.toJson().dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    }
    out += "],\"title\":";
    out += ordered_json(title.toStdString()).dump();
    out += '}';
    return out;
}

SessionDocument SessionDocument::fromJson(const QString &text)
{
    return fromUtf8(text.toStdString());
}

SessionDocument SessionDocument::fromUtf8(const std::string &text)
{
    // With exceptions off, a syntax error yields a discarded value, which the next test turns into
    // SessionDocumentError.
    const auto doc = ordered_json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        throw SessionDocumentError("The stored session is not valid JSON");
    const auto messages = doc.find("messages");
    const auto title = doc.find("title");
    if (messages == doc.end() || !messages->is_array() || title == doc.end() || !title->is_string())
        throw SessionDocumentError("The stored session lacks its messages or title");
    SessionDocument out;
    out.title = QString::fromStdString(title->get<std::string>());
    out.messages.reserve(qsizetype(messages->size()));
    for (const auto &m : *messages) {
        // Checked here because ChatMessage::fromJson() would throw std::invalid_argument, which a
        // handler for SessionDocumentError does not catch.
        if (!m.is_object())
            throw SessionDocumentError("A stored message is not an object");
        out.messages.append(ChatMessage::fromJson(m));
    }
    return out;
}
