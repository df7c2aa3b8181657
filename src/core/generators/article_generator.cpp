/*
 * Asks a chat-completion service for an article and puts the answer into the chat. The coroutine
 * reads the key first, then shows the request as a user message, waits for the reply, adds the
 * article as a markdown bot message and finally runs the image tool calls in the reply through
 * generateImage(). The screen can go away during a wait, so a QPointer to it is taken at the start
 * and members are touched after a wait only once it is known to be alive. Failures after the key
 * was read end in a notice.
 */
#include "chat/chat_screen_state.h"

#include "chat/tool_catalogue.h"
#include "generators/generator_key.h"
#include "generators/service_call.h"
#include "net/http.h"

#include <QPointer>

using nlohmann::ordered_json;
using ServiceCall::ShapeError;

namespace {
// Each line break of the prompt is followed by ten spaces; a clause for an empty argument is
// left out while the line breaks around it stay.
QString articlePrompt(const QString &topic, const QString &keywords, const QString &tone,
                      const QString &audience, const QString &style)
{
    const QString br = QStringLiteral("\n          ");
    // With tone, audience and style all empty the prompt still ends in four line breaks: one after
    // the keywords and one for each optional clause.
    QString prompt = QStringLiteral("Generate a detailed article on the topic of ") + topic
        + QStringLiteral(" ") + br + QStringLiteral("with the following keywords: ") + keywords + br;
    if (!tone.isEmpty())
        prompt += QStringLiteral(" with the tone of voice: ") + tone;
    prompt += br;
    if (!audience.isEmpty())
        prompt += QStringLiteral(" for the target audience: ") + audience;
    prompt += br;
    if (!style.isEmpty())
        prompt += QStringLiteral(" with the writing style: ") + style;
    prompt += br;
    return prompt;
}
} // namespace

QCoro::Task<> ChatScreenState::generateArticle(QString topic, QString keywords, QString tone,
                                               QString audience, QString style, QString model)
{
    // Has to be taken before the first co_await: afterwards "this" may already point to a deleted
    // screen, and only the QPointer can tell.
    QPointer<ChatScreenState> self(this);
    const std::optional<QString> apiKey =
        co_await GeneratorKey::readOrNotify(self, QStringLiteral("Error generating article: "));
    // Also covers a screen that went away during the read, so no separate test of self is needed
    // here.
    if (!apiKey)
        co_return;

    ordered_json body = ordered_json::object();
    body["model"] = model.toStdString();
    body["messages"] = ordered_json::array(
        { ServiceCall::userMessage(articlePrompt(topic, keywords, tone, audience, style)) });
    body["tools"] = ToolCatalogue::articleTools();
    body["tool_choice"] = "auto";
    body["chatsession"] = m_chatSessionId.toStdString();
    body["dataType"] = "article";

    // Set only once a key is there; the early return above therefore leaves the loading state as
    // it was.
    setIsLoading(true);
    // The chat shows only topic and keywords; tone, audience and style appear only in the prompt
    // that is sent.
    appendMessageWithoutSave(Msg::text(
        Msg::kUser, QStringLiteral("Generate an article on ") + topic + QStringLiteral(" with keywords: ") + keywords));
    setShowSuggestions(false);

    try {
        const HttpReply reply = co_await Http::post(
            ServiceCall::keyedUrl(QStringLiteral("/openai/v1/chat/completionsarticle"), *apiKey),
            QByteArray::fromStdString(body.dump()), ServiceCall::kJsonContentType);
        if (!self)
            co_return;
        // Looked at before the body is parsed, so an error reply that is not JSON still shows its
        // status number.
        if (reply.status != 200) {
            showNotice(QStringLiteral("Failed to generate article: ") + QString::number(reply.status));
        } else {
            const ordered_json data = ServiceCall::parseJson(reply.text());
            const auto choices = data.is_object() ? data.find("choices") : data.end();
            if (!data.is_object() || choices == data.end() || !choices->is_array() || choices->empty())
                throw ShapeError("The reply has no choices");
            const ordered_json message = ServiceCall::objectMember(choices->front(), "message");

            ChatMessage article = ChatMessage::object();
            article[Msg::kRole] = Msg::kBot;
            // A reply without content still gets its (empty) bubble.
            if (const std::optional<QString> content = ServiceCall::optionalString(message, "content"))
                article[Msg::kText] = content->toStdString();
            article[Msg::kViewMode] = Msg::kMarkdown;
            // Added before the tool calls are examined: if one of them is malformed, the article
            // stays in the chat and only a notice follows.
            addMessage(std::move(article));

            const auto toolCalls = message.find("tool_calls");
            // A missing or null "tool_calls" simply means there are no images to make; any other
            // value that is not an array is an error.
            if (toolCalls != message.end() && !toolCalls->is_null()) {
                if (!toolCalls->is_array())
                    throw ShapeError("\"tool_calls\" is not an array");
                for (const ordered_json &call : *toolCalls) {
                    const ordered_json &function = ServiceCall::objectMember(call, "function");
                    const auto name = function.find("name");
                    // Calls to other functions are skipped silently. A name that is not a string
                    // compares unequal too, so it is skipped rather than reported.
                    if (name == function.end() || *name != "_generateImage")
                        continue;
                    const auto argsText = function.find("arguments");
                    if (argsText == function.end() || !argsText->is_string())
                        throw ShapeError("The image tool call's \"arguments\" is not a string");
                    // The arguments arrive as JSON text inside a JSON string, hence a second
                    // parse.
                    const ordered_json args = ServiceCall::parseJson(
                        QString::fromStdString(argsText->get<std::string>()));
                    const std::optional<QString> prompt = ServiceCall::optionalString(args, "prompt");
                    if (!prompt)
                        throw ShapeError("The image tool call has no \"prompt\"");
                    // Only the prompt is required. Arguments of {"prompt":"a fox"} give the style
                    // "realistic", the size 512x512 and one image.
                    const QString imageStyle = ServiceCall::optionalString(args, "style")
                                                   .value_or(QStringLiteral("realistic"));
                    const QString size = ServiceCall::optionalString(args, "size")
                                             .value_or(QStringLiteral("512x512"));
                    // One after another, in the order of the tool calls.
                    co_await generateImage(*prompt, imageStyle, size, 1);
                    // generateImage() reads the key outside its own try, so a failed read lands in
                    // the catch below and the remaining tool calls are dropped.
                    if (!self)
                        co_return;
                }
            }
        }
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        showNotice(QStringLiteral("Error generating article: ") + ServiceCall::describe(error, apiKey));
    }
    // Reached after success, a bad status and a caught failure alike.
    setIsLoading(false);
}
