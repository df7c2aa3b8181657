#include "quiz_generator.h"

#include "engine/service_call.h"
#include "model/stored_texts.h"

#include <QCoreApplication>

using nlohmann::ordered_json;
using ServiceCall::ShapeError;

namespace {
// The texts the user reads here, under the context their translations are kept in.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(QuizGenerator)
};

// What the quiz service's reply puts in the conversation. Throws on a reply the client cannot
// read. The body is parsed before the status is looked at: a body that is not JSON is an error
// whatever the status.
GeneratorResult readAnswer(const HttpReply &reply)
{
    const ordered_json data = ServiceCall::parseJson(reply.text());
    const QString failed = Texts::tr("Failed to generate quiz: ") + QString::number(reply.status);
    if (reply.status != 200)
        return GeneratorResult::withNotice(failed);
    if (!data.is_object())
        throw ShapeError("The reply is not a JSON object");
    const auto choices = data.find("choices");
    if (choices == data.end() || choices->is_null() || (choices->is_array() && choices->empty()))
        return GeneratorResult::withMessage(ChatMessage::bot(StoredTexts::noQuiz()));
    if (!choices->is_array())
        throw ShapeError("\"choices\" is not an array");
    const ordered_json &message = ServiceCall::objectMember(choices->front(), "message");
    // A blank quiz is no quiz: it is reported like a missing one, not shown as an empty bubble.
    const std::optional<QString> content = ServiceCall::optionalString(message, "content");
    if (content && !content->trimmed().isEmpty())
        return GeneratorResult::withMessage(ChatMessage::bot(*content));
    return GeneratorResult::withNotice(failed);
}
} // namespace

ChatMessage QuizGenerator::progressMessage(const Request &request)
{
    return ChatMessage::bot(StoredTexts::quizProgress()
                                .arg(request.topic, request.audience, request.tone));
}

QString QuizGenerator::prompt(const Request &request)
{
    // Each line break is followed by sixteen spaces; a clause for an empty argument is left out
    // while the line breaks around it stay.
    const QString br = QStringLiteral("\n                ");
    QString prompt = QStringLiteral("Generate a detailed ") + request.structure
        + QStringLiteral(" quiz on the topic of ") + request.topic + br;
    if (!request.audience.isEmpty())
        prompt += QStringLiteral(" for audience: ") + request.audience;
    prompt += br;
    if (!request.tone.isEmpty())
        prompt += QStringLiteral(" with tone: ") + request.tone;
    prompt += br;
    return prompt;
}

QCoro::Task<GeneratorResult> QuizGenerator::generate(ServiceClient client, Request request)
{
    ordered_json body = ordered_json::object();
    body["model"] = request.model.toStdString();
    body["messages"] = ordered_json::array({ ServiceCall::userMessage(prompt(request)) });
    body["chatsession"] = request.sessionId.toStdString();

    bool keyRefused = false;
    GeneratorResult result;
    try {
        const HttpReply reply =
            co_await client.postJson(QStringLiteral("/openai/v1/chat/completions"), std::move(body));
        keyRefused = ServiceCall::refusesKey(reply.status, reply.body);
        result = readAnswer(reply);
    } catch (const RequestStopped &) {
        throw; // stopped by the user: nothing to report
    } catch (const std::exception &error) {
        result = GeneratorResult::withNotice(Texts::tr("Error generating quiz: ") + client.describe(error));
    }
    result.keyRefused = keyRefused;
    co_return result;
}
