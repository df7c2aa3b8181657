#pragma once

#include "engine/chat_stream.h"
#include "engine/service_client.h"
#include "model/chat_message.h"

#include <QString>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// The chat completion request and the reading of its answer.
namespace ChatRequest {
/// The request body: the new message only (never the history), the attachment as an image
/// part, the model, the tool catalogue and the session identifier.
nlohmann::ordered_json body(const QString &text, const QString &model,
                            const std::optional<QString> &attachmentBase64,
                            const QString &sessionId);

/// Posts `body` and parses the answer as JSON, whatever the status (the body alone says what
/// happened). Throws on a failed request or a body that is not JSON, and KeyRejected when the
/// service answers 401.
QCoro::Task<nlohmann::ordered_json> post(ServiceClient client, nlohmann::ordered_json body);

/// `body` asking for a streamed answer: "stream": true as its last member, every other byte as
/// it was.
nlohmann::ordered_json streamingBody(nlohmann::ordered_json body);

/// Receives each piece of a streamed answer's text as it arrives.
using TextPieces = std::function<void(const QString &piece)>;

/// Posts `body` for an answer: as a stream when StreamPreference wants one (the text pieces go
/// to `onText` as they come, and `stream` holds what arrived, also when the transfer fails or is
/// stopped), else exactly as post(). Learns from the reply whether the service streams. Returns
/// the answer in the shape of one sent whole; throws as post() does, ChatStream::Malformed for a
/// broken stream, and StreamCut for a stream that ended before its answer did.
QCoro::Task<nlohmann::ordered_json> ask(ServiceClient client, nlohmann::ordered_json body,
                                        std::shared_ptr<ChatStream> stream, TextPieces onText);
} // namespace ChatRequest

// The service answered with an error status and a body that is no answer (an HTML error page,
// a proxy's message): what() is why the body could not be read.
class ServiceStatusError : public std::runtime_error
{
public:
    ServiceStatusError(int status, const std::string &what) : std::runtime_error(what), m_status(status) { }
    int status() const { return m_status; }

private:
    int m_status;
};

// A streamed answer ended without saying it was complete (no finish reason, no "[DONE]").
class StreamCut : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The service refused the key (HTTP 401): what() is the service's own message when it sent one,
// else the status line. It may quote the key: mask before showing.
class KeyRejected : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What an answer of the chat service asks the client to do, first match wins.
struct ChatAnswer
{
    enum class Kind {
        ServiceError, ///< the answer holds an "error" member
        NoChoices,    ///< no choices at all
        Message,      ///< a reply text (message holds the markdown bot message)
        Empty,        ///< a choice with neither content nor tool calls
        ToolCalls,    ///< toolCalls holds the calls, read one by one by ToolCall::read
    };
    Kind kind = Kind::Empty;
    ChatMessage message;
    nlohmann::ordered_json toolCalls;
    /// ServiceError: the service's message (its "message" member, or the error as text), and
    /// whether its code or type names the key (the key is invalid or missing).
    QString errorText;
    bool keyRejected = false;

    /// Throws ServiceCall::ShapeError on a shape the client cannot read.
    static ChatAnswer read(const nlohmann::ordered_json &answer);
    /// The text of an "error" member: a string as it is, an object's "message", else its JSON.
    static QString errorMessage(const nlohmann::ordered_json &error);
};

// One tool call of an answer, for one of the client's tools.
struct ToolCall
{
    std::string name;
    nlohmann::ordered_json arguments = nlohmann::ordered_json::object();

    /// The call, or nullopt when it is to be skipped (not a function, no name, a tool the client
    /// does not have). Throws ServiceCall::ShapeError on arguments it cannot read.
    static std::optional<ToolCall> read(const nlohmann::ordered_json &call);

    /// An argument's string value; `fallback` when absent or null.
    QString argument(const char *key, const char *fallback) const;
};
