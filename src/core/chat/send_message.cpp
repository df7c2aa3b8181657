/*
 * Sends the composer's text to the chat service and acts on the answer. sendMessage takes the text
 * and any attachment, openAiChat builds and posts the request, and handleChatAnswer turns the
 * reply into a bot message or into tool calls that start the screen's generators. Shape errors
 * thrown while reading the answer travel up to sendMessage, which shows one general failure text
 * and logs the details. The loading flag admits one send at a time.
 */
#include "chat/chat_screen_state.h"

#include "app/debug_log.h"
#include "auth/auth_service.h"
#include "generators/readable.h"
#include "generators/service_call.h"
#include "net/http.h"
#include "net/key_mask.h"

#include <QPointer>

#include <set>

using nlohmann::ordered_json;
using ServiceCall::ShapeError;

namespace {
// Shown as a bot message by sendMessage, and also used as the error text when openAiChat itself
// finds no key.
const QString kNoKey = QStringLiteral("No API key found. Please log in again.");
const QString kNoChoices = QStringLiteral("Failed to get a valid response.");
const QString kEmpty = QStringLiteral("Received empty response from AI.");
const QString kFailed = QStringLiteral("An error occurred. Please try again later.");

// An argument of a tool call: the call's own string value, or the default when absent or null.
QString argument(const ordered_json &args, const char *key, const char *fallback)
{
    return ServiceCall::optionalString(args, key).value_or(QString::fromUtf8(fallback));
}

// Starts the operation one tool call names, without waiting for it.
void dispatchToolCall(ChatScreenState &state, const ordered_json &call)
{
    // This exception ends the loop over the calls too, so the calls after a malformed one are not
    // started.
    if (!call.is_object())
        throw ShapeError("A tool call is not an object");
    const auto type = call.find("type");
    // A call with another type, or with none, is passed over without an error.
    if (type == call.end() || *type != "function")
        return;
    const ordered_json &function = ServiceCall::objectMember(call, "function");
    const auto nameIt = function.find("name");
    if (nameIt == function.end() || !nameIt->is_string())
        return;
    const std::string name = nameIt->get<std::string>();

    // Names are checked before the arguments are parsed, so an unknown tool with unreadable
    // arguments is ignored rather than failing the whole answer.
    static const std::set<std::string> kNames = { "_generateImage", "_generateArticle",
                                                  "_generateQuiz",  "_generateNews",
                                                  "_generateWeather", "_switchModel" };
    // Handled ahead of the others because it takes no arguments; whatever the call carries there
    // is never parsed.
    if (name == "_sendGuidance") {
        (void)state.sendGuidance();
        return;
    }
    if (!kNames.count(name))
        return;

    const auto argsIt = function.find("arguments");
    if (argsIt == function.end() || !argsIt->is_string())
        throw ShapeError("The tool call's \"arguments\" is not a string");
    // The arguments arrive as JSON text inside a string, such as "{\"topic\": \"space\"}", so they
    // need a parse of their own. Broken text throws, and sendMessage catches it.
    const ordered_json args = ordered_json::parse(argsIt->get<std::string>());
    if (!args.is_object())
        throw ShapeError("The tool call's arguments are not a JSON object");

    if (name == "_generateImage") {
        // With only "prompt" given as "a cat", the call asks for one realistic 512x512 image of a
        // cat.
        const QString prompt = argument(args, "prompt", "abstract art");
        const QString style = argument(args, "style", "realistic");
        const QString resolution = argument(args, "resolution", "512x512");
        (void)state.generateImage(prompt, style, resolution, 1);
    } else if (name == "_generateArticle") {
        const QString topic = argument(args, "topic", "technology");
        const QString keywords = argument(args, "keywords", "technology, gadgets");
        const QString tone = argument(args, "tone", "neutral");
        const QString audience = argument(args, "audience", "general");
        const QString style = argument(args, "style", "informative");
        (void)state.generateArticle(topic, keywords, tone, audience, style, state.selectedModel());
        // The form fields get what the model sent, not the defaults.
        state.setTopicController(argument(args, "topic", ""));
        // An argument the model left out clears its field, although the article itself was started
        // with the default.
        state.setKeywordController(argument(args, "keywords", ""));
        state.setTargetController(argument(args, "audience", ""));
        state.setToneController(argument(args, "tone", ""));
    } else if (name == "_generateQuiz") {
        const QString topic = argument(args, "topic", "science");
        const QString audience = argument(args, "audience", "students");
        const QString tone = argument(args, "tone", "educational");
        const QString structure = argument(args, "structure", "multiple-choice");
        (void)state.generateQuiz(topic, audience, tone, structure);
    } else if (name == "_generateNews") {
        const QString topic = argument(args, "topic", "technology");
        const QString language = argument(args, "language", "en");
        (void)state.generateNews(topic, language);
    } else if (name == "_generateWeather") {
        (void)state.generateWeather(argument(args, "q", "New York"));
    } else if (name == "_switchModel") {
        const QString model = argument(args, "model", "gpt-4o-mini");
        const QString prompt = argument(args, "prompt", "Hello, how can I help you?");
        const QString reason = argument(args, "reason", "Better suited for this type of request");
        (void)state.switchModel(model, prompt, reason);
    }
}

// The answer of a chat request, first match wins. Throws on a shape the client cannot read;
// tool calls started before that keep running.
void handleChatAnswer(ChatScreenState &state, const ordered_json &answer,
                      const std::optional<QString> &apiKey)
{
    if (!answer.is_object())
        throw ShapeError("The answer is not a JSON object");
    // Checked before the choices. "error": null counts as no error. A real one goes to the debug
    // log only, with the key masked, and adds no message to the conversation.
    if (const auto error = answer.find("error"); error != answer.end() && !error->is_null()) {
        debugLog(QStringLiteral("Error: ") + KeyMask::maskKnown(Readable::render(answer), apiKey));
        return;
    }
    const auto choices = answer.find("choices");
    // A missing, null or empty list all lead to the same reply; any other non-array is a shape
    // error.
    if (choices == answer.end() || choices->is_null() || (choices->is_array() && choices->empty())) {
        state.addMessage(Msg::text(Msg::kBot, kNoChoices));
        return;
    }
    if (!choices->is_array())
        throw ShapeError("\"choices\" is not an array");
    // Only the first choice is used, however many the answer holds.
    const ordered_json &message = ServiceCall::objectMember(choices->front(), "message");

    // Text wins over tools: tool calls are looked at only when the content is absent or null.
    if (const auto content = message.find("content"); content != message.end() && !content->is_null()) {
        if (!content->is_string())
            throw ShapeError("\"content\" is not a string");
        state.addMessage(Msg::markdown(QString::fromStdString(content->get<std::string>())));
        return;
    }
    const auto toolCalls = message.find("tool_calls");
    if (toolCalls == message.end() || toolCalls->is_null()) {
        state.addMessage(Msg::text(Msg::kBot, kEmpty));
        return;
    }
    if (!toolCalls->is_array())
        throw ShapeError("\"tool_calls\" is not an array");
    // Operations start in the order listed, without one waiting for another to finish.
    for (const ordered_json &call : *toolCalls)
        dispatchToolCall(state, call);
}
} // namespace

QCoro::Task<> ChatScreenState::sendMessage()
{
    const QString text = m_messageController.trimmed();
    // Returns before the field is cleared, so text typed while an answer is loading is kept.
    if (text.isEmpty() || m_isLoading)
        co_return;

    // The screen may be closed during any of the waits below; this pointer then turns null and the
    // coroutine leaves without touching members.
    QPointer<ChatScreenState> self(this);
    // Set before the first wait, so a second call made in the meantime is turned away above.
    setIsLoading(true);
    // The text was copied out above, so the field can be emptied before the request is made.
    setMessageController(QString());
    setShowSuggestions(false);
    setSelectedMode(QStringLiteral("Default"));
    addMessage(Msg::text(Msg::kUser, text));

    const std::optional<QString> apiKey = co_await AuthService::getApiKey();
    if (!self)
        co_return;
    // A missing key is answered in the conversation, then control still reaches the common ending
    // that lowers the loading flag.
    if (!apiKey) {
        addMessage(Msg::text(Msg::kBot, kNoKey));
    } else {
        try {
            std::optional<QString> attachment;
            // Base64 uses 4 characters for every 3 bytes, so a file at the 7,340,032-byte limit
            // grows to 9,786,712 characters.
            if (m_attachedFile)
                attachment = QString::fromLatin1(m_attachedFile->bytes.toBase64());
            const ordered_json answer = co_await openAiChat(text, m_selectedModel, attachment);
            if (!self)
                co_return;
            debugLog(QStringLiteral("Response: ") + KeyMask::maskKnown(Readable::render(answer), apiKey));
            handleChatAnswer(*this, answer, apiKey);
        } catch (const std::exception &error) {
            // A failed request can also end after the screen has closed, so the check is repeated
            // on this path.
            if (!self)
                co_return;
            addMessage(Msg::text(Msg::kBot, kFailed));
            debugLog(QStringLiteral("Error: ") + ServiceCall::describe(error, apiKey));
        }
        if (!self)
            co_return;
    }
    // Reached after an answer, a failure or a missing key alike; without it, no further message
    // could be sent.
    setIsLoading(false);
    // The file belongs to one message only, so the next one starts without it.
    setAttachedFile(std::nullopt);
}

QCoro::Task<ordered_json> ChatScreenState::openAiChat(QString text, QString model,
                                                      std::optional<QString> attachmentBase64)
{
    // The parameters are taken by value because the coroutine still needs them after this wait,
    // when references to a caller's strings could be dead.
    const std::optional<QString> apiKey = co_await AuthService::getApiKey();
    if (!apiKey) {
        // Shaped like an error from the service, so handleChatAnswer needs no separate case for
        // it.
        ordered_json noKey = ordered_json::object();
        noKey["error"] = kNoKey.toStdString();
        co_return noKey;
    }
    const QUrl url = ServiceCall::keyedUrl(QStringLiteral("/openai/v1/chat/completions"), *apiKey);

    ordered_json body = ordered_json::object();
    body["model"] = model.toStdString();
    // Only the current text and attachment are sent as messages; earlier turns of the conversation
    // are not included.
    body["messages"] = ordered_json::array({ ServiceCall::userMessage(text, attachmentBase64) });
    body["tools"] = m_tools;
    body["tool_choice"] = "auto";
    body["chatsession"] = m_chatSessionId.toStdString();
    // The key was given to the address and not to this body, so the payload is logged without
    // masking.
    debugLog(QStringLiteral("Payload: ") + Readable::render(body));

    // The status is not looked at: the body alone says what happened.
    const HttpReply reply = co_await Http::post(url, QByteArray::fromStdString(body.dump()),
                                                ServiceCall::kJsonContentType);
    co_return ServiceCall::parseJson(reply.text());
}

void ChatScreenState::startSendMessage()
{
    // A QCoro task starts running when called and continues after its returned object is dropped,
    // so the caller needn't hold it.
    sendMessage();
}
