#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

// Puts a streamed chat completion back together: the data of each event goes in, the text pieces
// to show come out, and at the end answer() is the whole answer the stream amounts to, in the
// shape of a reply sent whole ({"choices":[{"message":{...}}]} or {"error":...}), so that it is
// read and applied exactly as one. Chunks without choices (usage, filter results), a repeated
// finish chunk and members the client does not read are passed over.
class ChatStream
{
public:
    /// The stream broke a bound (text, tool calls, one event) or sent something that is not a
    /// chunk: read like a malformed reply.
    class Malformed : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    static constexpr std::size_t kMaxTextBytes = 16 * 1024 * 1024;
    static constexpr std::size_t kMaxToolCalls = 64;
    static constexpr std::size_t kMaxArgumentBytes = 4 * 1024 * 1024;

    /// Reads one event's data. Returns the text it adds to the answer ("" for none). Throws
    /// Malformed.
    QString take(const QByteArray &data);

    /// The service said "[DONE]".
    bool isDone() const { return m_done; }
    /// A choice said why it finished (or the service said "[DONE]").
    bool isFinished() const { return m_done || !m_finishReason.empty(); }
    /// An "error" event arrived: the stream carries nothing after it.
    bool hasError() const { return !m_error.is_null(); }
    /// Something of an answer arrived: text or the start of a tool call.
    bool hasContent() const { return !m_text.empty() || !m_calls.empty(); }
    /// The text so far (UTF-8).
    const std::string &text() const { return m_text; }

    /// The whole answer the stream amounts to so far.
    nlohmann::ordered_json answer() const;

private:
    struct Call
    {
        std::string id;
        std::string type;
        std::string name;
        std::string arguments;
    };
    void takeToolCall(const nlohmann::ordered_json &delta);

    std::string m_text;
    bool m_sawChoice = false;
    bool m_sawContent = false; // a "content" member that was not null (an empty one included)
    std::vector<Call> m_calls; // by index
    std::size_t m_argumentBytes = 0;
    std::string m_finishReason;
    nlohmann::ordered_json m_error; // null: none
    bool m_done = false;
};
