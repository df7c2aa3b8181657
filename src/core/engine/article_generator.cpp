#include "article_generator.h"

#include "engine/service_call.h"
#include "engine/tool_catalogue.h"
#include "model/stored_texts.h"

#include <QCoreApplication>

using nlohmann::ordered_json;
using ServiceCall::ShapeError;

namespace {
// The texts the user reads here, under the context their translations are kept in.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(ArticleGenerator)
};

// The picture one tool call of the article reply asks for; nullopt for a call of another tool.
std::optional<ImageGenerator::Request> imageRequest(const ordered_json &call)
{
    const ordered_json &function = ServiceCall::objectMember(call, "function");
    const auto name = function.find("name");
    if (name == function.end() || *name != "_generateImage")
        return std::nullopt;
    const auto argsText = function.find("arguments");
    if (argsText == function.end() || !argsText->is_string())
        throw ShapeError("The image tool call's \"arguments\" is not a string");
    const ordered_json args =
        ServiceCall::parseJson(QString::fromStdString(argsText->get<std::string>()));
    const std::optional<QString> prompt = ServiceCall::optionalString(args, "prompt");
    if (!prompt)
        throw ShapeError("The image tool call has no \"prompt\"");
    ImageGenerator::Request request;
    request.prompt = *prompt;
    request.style = ServiceCall::optionalString(args, "style").value_or(QStringLiteral("realistic"));
    request.resolution = ServiceCall::optionalString(args, "size").value_or(QStringLiteral("512x512"));
    request.imageCount = 1;
    return request;
}
} // namespace

ChatMessage ArticleGenerator::progressMessage(const Request &request)
{
    return ChatMessage::user(StoredTexts::articleRequest().arg(request.topic, request.keywords));
}

QString ArticleGenerator::prompt(const Request &request)
{
    // Each line break is followed by ten spaces; a clause for an empty argument is left out
    // while the line breaks around it stay.
    const QString br = QStringLiteral("\n          ");
    QString prompt = QStringLiteral("Generate a detailed article on the topic of ") + request.topic
        + QStringLiteral(" ") + br + QStringLiteral("with the following keywords: ")
        + request.keywords + br;
    if (!request.tone.isEmpty())
        prompt += QStringLiteral(" with the tone of voice: ") + request.tone;
    prompt += br;
    if (!request.audience.isEmpty())
        prompt += QStringLiteral(" for the target audience: ") + request.audience;
    prompt += br;
    if (!request.style.isEmpty())
        prompt += QStringLiteral(" with the writing style: ") + request.style;
    prompt += br;
    return prompt;
}

QCoro::Task<ArticleGenerator::Result> ArticleGenerator::generate(ServiceClient client, Request request)
{
    ordered_json body = ordered_json::object();
    body["model"] = request.model.toStdString();
    body["messages"] = ordered_json::array({ ServiceCall::userMessage(prompt(request)) });
    body["tools"] = ToolCatalogue::articleTools();
    body["tool_choice"] = "auto";
    body["chatsession"] = request.sessionId.toStdString();
    body["dataType"] = "article";

    Result result;
    const QString errorPrefix = Texts::tr("Error generating article: ");
    try {
        const HttpReply reply = co_await client.postJson(
            QStringLiteral("/openai/v1/chat/completionsarticle"), std::move(body));
        result.article.keyRefused = ServiceCall::refusesKey(reply.status, reply.body);
        if (reply.status != 200) {
            result.article.notice = Texts::tr("Failed to generate article: ") + QString::number(reply.status);
            co_return result;
        }
        const ordered_json data = ServiceCall::parseJson(reply.text());
        const auto choices = data.is_object() ? data.find("choices") : data.end();
        if (!data.is_object() || choices == data.end() || !choices->is_array() || choices->empty())
            throw ShapeError("The reply has no choices");
        const ordered_json message = ServiceCall::objectMember(choices->front(), "message");

        // A reply without text (null, missing, blank, or a member name broken on the way) must
        // not leave an empty bubble: the pictures it asks for are the answer, or, with none, the
        // empty-answer message is.
        const std::optional<QString> content = ServiceCall::optionalString(message, "content");
        const bool hasText = content && !content->trimmed().isEmpty();
        if (hasText) {
            ChatMessage article;
            article.role = QString::fromLatin1(ChatMessage::kBot);
            article.text = *content;
            article.viewMode = QString::fromLatin1(ChatMessage::kMarkdown);
            result.article.messages.append(std::move(article));
        }
        const auto noTextAnswer = [&result, hasText] {
            if (!hasText && result.images.isEmpty() && result.failureAfterImages.isEmpty())
                result.article.messages.append(ChatMessage::bot(StoredTexts::emptyResponse()));
        };

        const auto toolCalls = message.find("tool_calls");
        if (toolCalls == message.end() || toolCalls->is_null()) {
            noTextAnswer();
            co_return result;
        }
        if (!toolCalls->is_array()) {
            result.failureAfterImages = errorPrefix + QStringLiteral("\"tool_calls\" is not an array");
            noTextAnswer();
            co_return result;
        }
        // Calls are read in order; one that cannot be read ends the list, after the pictures of
        // the calls before it.
        try {
            for (const ordered_json &call : *toolCalls) {
                if (auto image = imageRequest(call))
                    result.images.append(std::move(*image));
            }
        } catch (const std::exception &error) {
            result.failureAfterImages = errorPrefix + client.describe(error);
        }
        noTextAnswer();
    } catch (const RequestStopped &) {
        throw; // stopped by the user: nothing to report
    } catch (const std::exception &error) {
        result.article.notice = errorPrefix + client.describe(error);
    }
    co_return result;
}
