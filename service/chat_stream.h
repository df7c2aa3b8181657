#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// The streamed form of a chat completion (Server-Sent Events, as OpenAI-compatible services send
// it): "data: {chat.completion.chunk}\n\n" events, then "data: [DONE]\n\n".
namespace ChatStream {
using json = nlohmann::ordered_json;

// Tells the client that this service can stream; sent on every chat completion reply.
inline constexpr const char *kAdvertHeader = "X-Quillmate-Stream";
inline constexpr const char *kContentType = "text/event-stream";
inline constexpr const char *kDoneEvent = "data: [DONE]\n\n";

// Whether a chat request asks for a stream ("stream": true, nothing else).
bool wanted(const json &request);

// One "data: ...\n\n" event carrying `payload` as compact JSON.
std::string event(const json &payload);

// A whole chat.completion cut into the chunks that stream it: a first chunk with the role, the
// content in pieces of a few words, each tool call as its head (id, name, "arguments": "") and
// then its arguments in a few pieces, a last chunk with an empty delta and the finish reason.
// Joined together the pieces give back exactly the content and arguments of `completion`.
std::vector<json> chunksOf(const json &completion);

// Builds the assistant message back from streamed chunks (content pieces joined, tool calls put
// together by their index), as the bridge keeps it in a session's history.
class Assembler
{
public:
    // Takes one chunk; returns false when it is not a chunk (no "choices" array).
    bool add(const json &chunk);
    // {"role": "assistant", "content": text or null[, "tool_calls": [...]]}.
    json message() const;
    // The finish reason of the last chunk that had one, or empty.
    const std::string &finishReason() const { return m_finishReason; }

private:
    std::string m_content;
    bool m_hasContent = false;
    json m_toolCalls = json::array(); // by index
    std::string m_finishReason;
};

// Splits a stream of bytes into events by the WHATWG rules: LF, CRLF or CR line ends, "data:"
// with or without one space, comment lines, several "data:" lines joined by "\n".
class EventReader
{
public:
    // Feeds bytes; returns the data of every event they completed (events without data skipped).
    std::vector<std::string> feed(const std::string &bytes);
    // The data of an event the stream left unfinished at its end (no blank line after it).
    std::vector<std::string> finish();

private:
    void line(const std::string &text, std::vector<std::string> &out);

    std::string m_pending;   // an unfinished line
    bool m_afterCr = false;  // the last byte was CR: a following LF belongs to it
    std::string m_data;
    bool m_hasData = false;
};
} // namespace ChatStream
