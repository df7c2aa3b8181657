/*
 * Works in both directions of a chat stream. For sending, chunksOf() cuts a finished completion
 * into chunks and event() writes a payload as one server-sent event. For receiving, EventReader
 * turns raw bytes into the data text of each event, and Assembler::add() collects the parsed
 * chunks until message() gives the whole answer. EventReader and Assembler carry state from call
 * to call, so each stream needs its own pair, fed in order of arrival.
 */
#include "chat_stream.h"

#include <algorithm>

namespace {
using json = ChatStream::json;

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// The text in pieces of two to four words, each word with the white space after it, so the pieces
// join back to the text exactly. The sizes cycle so the same text always streams the same way.
std::vector<std::string> wordPieces(const std::string &text)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        // Leading white space can only occur before the first word, since each word takes the
        // white space after it. Text that is all white space becomes one word, so nothing is lost.
        while (end < text.size() && isSpace(text[end]))
            ++end;
        while (end < text.size() && !isSpace(text[end]))
            ++end;
        while (end < text.size() && isSpace(text[end]))
            ++end;
        words.push_back(text.substr(start, end - start));
        start = end;
    }
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < words.size();) {
        // The sizes run 2, 3, 4 and start again; ten words give pieces of 2, 3, 4 and 1.
        const std::size_t take = 2 + pieces.size() % 3;
        std::string piece;
        for (std::size_t n = 0; n < take && i < words.size(); ++n, ++i)
            piece += words[i];
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

// Arguments text in up to three pieces, never cutting a UTF-8 sequence (each piece must stay a
// valid JSON string on its own).
std::vector<std::string> argumentPieces(const std::string &text)
{
    std::vector<std::string> pieces;
    const std::size_t count = std::min<std::size_t>(3, text.size());
    std::size_t start = 0;
    for (std::size_t n = 1; n <= count && start < text.size(); ++n) {
        // Ten ASCII bytes end at 3, 6 and 10. Skipping continuation bytes can carry `start` past
        // the next even cut, and start + 1 then keeps the piece from being empty.
        std::size_t end = n == count ? text.size() : std::max(start + 1, text.size() * n / count);
        // Bytes of the form 10xxxxxx continue a character, so the cut moves on to the next
        // character's start. A single four-byte character therefore comes out as one piece.
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
        pieces.push_back(text.substr(start, end - start));
        start = end;
    }
    return pieces;
}

// Adds a fragment to a string member, creating the member if it is missing or not a string. A
// piece that is not a string, such as the null for an absent member, changes nothing.
void appendText(json &target, const char *key, const json &piece)
{
    if (!piece.is_string())
        return;
    if (!target.contains(key) || !target[key].is_string())
        target[key] = "";
    target[key] = target[key].get<std::string>() + piece.get<std::string>();
}
} // namespace

namespace ChatStream {

bool wanted(const json &request)
{
    // The type is checked first because get<bool>() throws on other types; "true" as a string or 1
    // as a number means no streaming.
    return request.is_object() && request.contains("stream") && request["stream"].is_boolean()
        && request["stream"].get<bool>();
}

// The dump has no line breaks of its own and escapes those inside strings, so one "data:" line
// holds the whole payload.
std::string event(const json &payload)
{
    // Invalid UTF-8 from a provider is replaced rather than ending the stream with an exception.
    return "data: " + payload.dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n";
}

std::vector<json> chunksOf(const json &completion)
{
    // The first choice and its message are read without checks, so callers must pass a complete
    // completion like those ChatReply builds.
    const json &choice = completion["choices"][0];
    const json &message = choice["message"];
    // Every chunk repeats the completion's id, time and model; the finish reason stays null until
    // the closing chunk.
    auto chunk = [&](json delta, json finishReason = nullptr) {
        return json {{"id", completion.value("id", std::string())},
                     {"object", "chat.completion.chunk"},
                     {"created", completion.value("created", 0LL)},
                     {"model", completion.value("model", std::string())},
                     {"choices", json::array({{{"index", 0}, {"delta", std::move(delta)},
                                               {"finish_reason", std::move(finishReason)}}})}};
    };

    std::vector<json> chunks;
    chunks.push_back(chunk({{"role", "assistant"}}));
    if (message.contains("content") && message["content"].is_string())
        for (auto &piece : wordPieces(message["content"].get<std::string>()))
            chunks.push_back(chunk({{"content", std::move(piece)}}));
    if (message.contains("tool_calls") && message["tool_calls"].is_array()) {
        int index = 0;
        for (const auto &call : message["tool_calls"]) {
            const json &function = call["function"];
            // The id and name go out once, with empty arguments. The pieces after it carry just
            // the index and more argument text, which a receiver joins by index; a repeated name
            // would be appended again by Assembler.
            chunks.push_back(chunk({{"tool_calls", json::array({{{"index", index},
                                                                 {"id", call.value("id", std::string())},
                                                                 {"type", "function"},
                                                                 {"function", {{"name", function.value("name", std::string())},
                                                                               {"arguments", ""}}}}})}}));
            for (auto &piece : argumentPieces(function.value("arguments", std::string())))
                chunks.push_back(chunk({{"tool_calls", json::array({{{"index", index},
                                                                     {"function", {{"arguments", std::move(piece)}}}}})}}));
            ++index;
        }
    }
    chunks.push_back(chunk(json::object(), choice.value("finish_reason", std::string("stop"))));
    return chunks;
}

// False means the chunk had no choices array; true does not promise that anything in it was used.
bool Assembler::add(const json &chunk)
{
    if (!chunk.is_object() || !chunk.contains("choices") || !chunk["choices"].is_array())
        return false;
    for (const auto &choice : chunk["choices"]) {
        // The client shows one answer: only the first choice counts.
        if (!choice.is_object() || choice.value("index", 0) != 0)
            continue;
        // The null reasons of earlier chunks are passed over. BridgeStream::finish() relies on
        // this value to tell a whole answer from a broken one when no [DONE] came.
        if (choice.contains("finish_reason") && choice["finish_reason"].is_string())
            m_finishReason = choice["finish_reason"].get<std::string>();
        if (!choice.contains("delta") || !choice["delta"].is_object())
            continue;
        const json &delta = choice["delta"];
        if (delta.contains("content") && delta["content"].is_string()) {
            m_content += delta["content"].get<std::string>();
            // Kept apart from the text so that an empty string sent as content stays "" in
            // message() instead of becoming null.
            m_hasContent = true;
        }
        if (!delta.contains("tool_calls") || !delta["tool_calls"].is_array())
            continue;
        for (const auto &piece : delta["tool_calls"]) {
            if (!piece.is_object())
                continue;
            // A missing or negative index counts as 0. Parsed text stores non-negative integers as
            // unsigned, which this test needs.
            const auto index = piece.contains("index") && piece["index"].is_number_unsigned()
                ? piece["index"].get<std::size_t>()
                : std::size_t(0);
            if (index > 127) // a provider's nonsense; a real answer has a handful of calls
                continue;
            // The index decides how many entries are made, so the limit above must come first.
            // Index 2 on an empty list makes three entries, and those never filled stay in the
            // message with empty fields.
            while (m_toolCalls.size() <= index)
                m_toolCalls.push_back({{"id", ""}, {"type", "function"}, {"function", {{"name", ""}, {"arguments", ""}}}});
            json &call = m_toolCalls[index];
            // An id replaces the earlier one rather than growing, and an empty id in a later piece
            // does not wipe it.
            if (piece.contains("id") && piece["id"].is_string() && !piece["id"].get<std::string>().empty())
                call["id"] = piece["id"];
            if (!piece.contains("function") || !piece["function"].is_object())
                continue;
            const json &function = piece["function"];
            // Name and arguments arrive in fragments: {"a" followed by :1} becomes {"a":1}.
            appendText(call["function"], "name", function.value("name", json()));
            appendText(call["function"], "arguments", function.value("arguments", json()));
        }
    }
    return true;
}

json Assembler::message() const
{
    json message {{"role", "assistant"}, {"content", m_hasContent ? json(m_content) : json(nullptr)}};
    if (!m_toolCalls.empty())
        message["tool_calls"] = m_toolCalls;
    return message;
}

std::vector<std::string> EventReader::feed(const std::string &bytes)
{
    std::vector<std::string> out;
    for (char c : bytes) {
        // The LF of a CRLF may arrive in the next call, so the flag outlives this one. Without it
        // that LF would read as a blank line and end the event early.
        if (m_afterCr) {
            m_afterCr = false;
            if (c == '\n')
                continue;
        }
        if (c == '\r' || c == '\n') {
            m_afterCr = c == '\r';
            line(m_pending, out);
            m_pending.clear();
        } else {
            // An unfinished line waits here for later bytes, so the input may be cut anywhere,
            // even inside a character.
            m_pending += c;
        }
    }
    return out;
}

// Treats a last line without a line break as complete, then adds the blank line that releases an
// event still being held.
std::vector<std::string> EventReader::finish()
{
    std::vector<std::string> out;
    if (!m_pending.empty()) {
        line(m_pending, out);
        m_pending.clear();
    }
    line(std::string(), out);
    return out;
}

void EventReader::line(const std::string &text, std::vector<std::string> &out)
{
    if (text.empty()) {
        // The flag, not the text, decides: a bare "data:" line yields an empty event, while extra
        // blank lines yield none.
        if (m_hasData)
            out.push_back(m_data);
        m_data.clear();
        m_hasData = false;
        return;
    }
    if (text[0] == ':')
        return;
    const auto colon = text.find(':');
    // Without a colon the whole line is the field name and its value is empty.
    const std::string field = text.substr(0, colon);
    if (field != "data")
        return; // event, id, retry: nothing the chat stream uses
    std::string value = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    // Just one space belongs to the syntax; further ones are part of the data.
    if (!value.empty() && value[0] == ' ')
        value.erase(0, 1);
    // Several data lines of one event are joined by line breaks, which BridgeStream::pass() turns
    // back into separate "data:" lines.
    if (m_hasData)
        m_data += "\n";
    m_data += value;
    m_hasData = true;
}
} // namespace ChatStream
