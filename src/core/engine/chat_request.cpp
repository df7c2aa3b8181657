/*
 * Builds chat completion requests, sends them and interprets what comes back. A body goes through
 * ask, which either streams the answer or hands over to post; both give JSON of the same shape.
 * ChatAnswer::read then sorts that JSON into one kind, and for tool calls ToolCall::read checks
 * each call. Failures of transport or shape travel as exceptions, while an error reported inside
 * an answer is an ordinary result.
 */
#include "chat_request.h"

#include "base/bounded_json.h"
#include "base/logging.h"
#include "engine/readable.h"
#include "engine/service_call.h"
#include "engine/stream_preference.h"
#include "engine/tool_catalogue.h"
#include "model/stored_texts.h"
#include "net/sse_reader.h"

#include <QCoreApplication>

#include <set>

using nlohmann::ordered_json;
using ServiceCall::ShapeError;

namespace {
constexpr int kUnauthorized = 401;
} // namespace

ordered_json ChatRequest::body(const QString &text, const QString &model,
                               const std::optional<QString> &attachmentBase64,
                               const QString &sessionId)
{
    // ordered_json keeps insertion order, so the members are sent in the order they are set here.
    ordered_json body = ordered_json::object();
    body["model"] = model.toStdString();
    body["messages"] = ordered_json::array({ ServiceCall::userMessage(text, attachmentBase64) });
    body["tools"] = ToolCatalogue::tools();
    body["tool_choice"] = "auto";
    body["chatsession"] = sessionId.toStdString();
    return body;
}

namespace {
// The service refused the key: its own words when it sent any, else the status line.
[[noreturn]] void throwKeyRejected(const HttpReply &reply)
{
    // Starts with the status line, such as "401 Unauthorized", and replaces it only if the body
    // parses and has an "error" that is not null.
    QString message = QString::number(reply.status) + QLatin1Char(' ') + QString::fromLatin1(reply.reasonPhrase);
    try {
        const ordered_json answer = ServiceCall::parseJson(reply.text());
        if (answer.is_object() && answer.contains("error") && !answer["error"].is_null())
            message = ChatAnswer::errorMessage(answer["error"]);
    } catch (const std::exception &) {
        // An HTML page or such: the status line says enough.
    }
    throw KeyRejected(message.toStdString());
}

const QString kCompletionsPath = QStringLiteral("/openai/v1/chat/completions");

// The answer's JSON; a body that is none, sent with an error status, is the service failing.
ordered_json parseAnswer(const HttpReply &reply)
{
    try {
        // JSON sent with an error status is returned as usual, and ChatAnswer::read finds the
        // error in it.
        return ServiceCall::parseJson(reply.text());
    } catch (const std::exception &error) {
        // An HTML page with status 502 becomes a ServiceStatusError carrying 502; the same page
        // with status 200 rethrows the parse error.
        if (reply.status >= 400)
            throw ServiceStatusError(reply.status, error.what());
        throw;
    }
}
} // namespace

QCoro::Task<ordered_json> ChatRequest::post(ServiceClient client, ordered_json body)
{
    // Must come before the post, which moves the body away.
    qCDebug(lcChat).noquote() << QStringLiteral("Payload: ") + Readable::render(body);
    const HttpReply reply = co_await client.postJson(kCompletionsPath, std::move(body));
    // Learns before the checks below, which may throw, so a refused reply counts too.
    StreamPreference::learnFrom(reply);
    if (reply.status == kUnauthorized)
        throwKeyRejected(reply);
    co_return parseAnswer(reply);
}

ordered_json ChatRequest::streamingBody(ordered_json body)
{
    body["stream"] = true;
    return body;
}

QCoro::Task<ordered_json> ChatRequest::ask(ServiceClient client, ordered_json body,
                                           std::shared_ptr<ChatStream> stream, TextPieces onText)
{
    if (!StreamPreference::wanted())
        co_return co_await post(std::move(client), std::move(body));

    ordered_json streamed = streamingBody(std::move(body));
    qCDebug(lcChat).noquote() << QStringLiteral("Payload: ") + Readable::render(streamed);
    const QUrl url = client.keyedUrl(kCompletionsPath);
    const Http::Options options = client.options();
    // Shared because the callback feeds it during the transfer and finish() is called on the same
    // reader afterwards, for what it still holds.
    auto reader = std::make_shared<SseReader>();
    const Http::StreamReader read = [reader, stream, onText](QByteArrayView piece) {
        bool sawEvent = false;
        for (const QByteArray &data : reader->feed(piece)) {
            // Events after the end are ignored but still count as seen in the value returned.
            sawEvent = true;
            // Nothing follows an error or the end mark.
            if (stream->hasError() || stream->isDone())
                continue;
            const QString text = stream->take(data);
            if (!text.isEmpty() && onText)
                onText(text);
        }
        return sawEvent;
    };
    const HttpReply reply = co_await Http::postStreaming(url, QByteArray::fromStdString(streamed.dump()),
                                                         ServiceCall::kJsonContentType, options, read);
    StreamPreference::learnFrom(reply);
    if (!reply.streamed) {
        // The service answered whole: read exactly as an answer to the plain request.
        if (reply.status == kUnauthorized)
            throwKeyRejected(reply);
        co_return parseAnswer(reply);
    }
    // Drains the reader before the check for a cut, since the last event may be the one that
    // completes the answer.
    if (!stream->hasError() && !stream->isDone()) {
        for (const QByteArray &data : reader->finish()) {
            const QString text = stream->take(data);
            if (!text.isEmpty() && onText)
                onText(text);
        }
    }
    // A cut is reported only when some content had arrived. A stream with an error, or with no
    // content, goes on to answer().
    if (!stream->hasError() && !stream->isFinished() && stream->hasContent())
        throw StreamCut("The answer stream ended before the answer did");
    co_return stream->answer();
}

QString ChatAnswer::errorMessage(const ordered_json &error)
{
    if (error.is_string() && !error.get_ref<const std::string &>().empty())
        return QString::fromStdString(error.get<std::string>());
    if (error.is_object()) {
        const auto message = error.find("message");
        if (message != error.end() && message->is_string() && !message->get_ref<const std::string &>().empty())
            return QString::fromStdString(message->get<std::string>());
    }
    // Only an empty string gets here as a string. It, a boolean and {} say nothing readable, so
    // they get the stock text; {"code":5} or 42 is shown as JSON below.
    if (error.is_string() || error.is_boolean() || (error.is_object() && error.empty()))
        return StoredTexts::unnamedServiceError();
    return QString::fromStdString(error.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

ChatAnswer ChatAnswer::read(const ordered_json &answer)
{
    if (!answer.is_object())
        throw ShapeError("The answer is not a JSON object");
    ChatAnswer out;
    // Checked first, so an answer with both an error and choices is a ServiceError. A null "error"
    // counts as none.
    if (const auto error = answer.find("error"); error != answer.end() && !error->is_null()) {
        out.kind = Kind::ServiceError;
        out.errorText = errorMessage(*error);
        out.keyRejected = ServiceCall::namesTheKey(*error);
        return out;
    }
    const auto choices = answer.find("choices");
    if (choices == answer.end() || choices->is_null() || (choices->is_array() && choices->empty())) {
        out.kind = Kind::NoChoices;
        return out;
    }
    if (!choices->is_array())
        throw ShapeError("\"choices\" is not an array");
    // Only the first choice is read.
    const ordered_json &message = ServiceCall::objectMember(choices->front(), "message");

    if (const auto content = message.find("content"); content != message.end() && !content->is_null()) {
        if (!content->is_string())
            throw ShapeError("\"content\" is not a string");
        // A blank text would be an empty bubble that says nothing: read on as if there were no
        // text (tool calls, or the empty-answer message).
        const QString text = QString::fromStdString(content->get<std::string>());
        // Text wins over tool calls: when both are present, the calls are not passed on.
        if (!text.trimmed().isEmpty()) {
            out.kind = Kind::Message;
            out.message = ChatMessage::markdown(text);
            return out;
        }
    }
    const auto toolCalls = message.find("tool_calls");
    // The kind is still the default, Empty.
    if (toolCalls == message.end() || toolCalls->is_null())
        return out; // Empty
    if (!toolCalls->is_array())
        throw ShapeError("\"tool_calls\" is not an array");
    out.kind = Kind::ToolCalls;
    out.toolCalls = *toolCalls;
    return out;
}

std::optional<ToolCall> ToolCall::read(const ordered_json &call)
{
    if (!call.is_object())
        throw ShapeError("A tool call is not an object");
    const auto type = call.find("type");
    // A call without a "type" is skipped as well; skipping lets the caller go on to the next call,
    // whereas a throw reports a broken one.
    if (type == call.end() || *type != "function")
        return std::nullopt;
    const ordered_json &function = ServiceCall::objectMember(call, "function");
    const auto nameIt = function.find("name");
    if (nameIt == function.end() || !nameIt->is_string())
        return std::nullopt;

    ToolCall out;
    out.name = nameIt->get<std::string>();
    // The guide takes no arguments.
    if (out.name == "_sendGuidance")
        return out;
    static const std::set<std::string> kWithArguments = { "_generateImage", "_generateArticle",
                                                          "_generateQuiz",  "_generateNews",
                                                          "_generateWeather", "_switchModel" };
    // Unknown tools are dropped before their arguments are parsed, so bad arguments there cannot
    // raise an error. A new tool with arguments must be added to the set above, or its calls are
    // skipped.
    if (!kWithArguments.count(out.name))
        return std::nullopt;

    const auto argsIt = function.find("arguments");
    if (argsIt == function.end() || !argsIt->is_string())
        throw ShapeError("The tool call's \"arguments\" is not a string");
    // The arguments arrive as JSON text inside a JSON string and need a second parse. Text such as
    // [1] parses but is refused below, because argument() looks values up by name.
    out.arguments = BoundedJson::parseOrdered(argsIt->get_ref<const std::string &>());
    if (!out.arguments.is_object())
        throw ShapeError("The tool call's arguments are not a JSON object");
    return out;
}

QString ToolCall::argument(const char *key, const char *fallback) const
{
    return ServiceCall::optionalString(arguments, key).value_or(QString::fromUtf8(fallback));
}
