/*
 * Asks a chat-completion service for a quiz and adds the answer to the chat as plain bot text. The
 * coroutine reads the key, builds the request, announces the quiz in the chat and then waits for
 * the reply. Both waits can outlive the screen, so members are touched after them only when it
 * still exists. Failures after the key was read are shown as notices.
 */
#include "chat/chat_screen_state.h"

#include "generators/generator_key.h"
#include "generators/service_call.h"
#include "net/http.h"

#include <QPointer>

using nlohmann::ordered_json;
using ServiceCall::ShapeError;

namespace {
// Each line break of the prompt is followed by sixteen spaces; a clause for an empty argument
// is left out while the line breaks around it stay.
QString quizPrompt(const QString &topic, const QString &audience, const QString &tone,
                   const QString &structure)
{
    const QString br = QStringLiteral("\n                ");
    // For the structure "True/False" and the topic "rivers" the first line is "Generate a detailed
    // True/False quiz on the topic of rivers". With audience and tone empty, three line breaks
    // follow it.
    QString prompt = QStringLiteral("Generate a detailed ") + structure
        + QStringLiteral(" quiz on the topic of ") + topic + br;
    if (!audience.isEmpty())
        prompt += QStringLiteral(" for audience: ") + audience;
    prompt += br;
    if (!tone.isEmpty())
        prompt += QStringLiteral(" with tone: ") + tone;
    prompt += br;
    return prompt;
}
} // namespace

QCoro::Task<> ChatScreenState::generateQuiz(QString topic, QString audience, QString tone,
                                            QString structure)
{
    // Taken before the first wait, while "this" is certainly valid.
    QPointer<ChatScreenState> self(this);
    const std::optional<QString> apiKey =
        co_await GeneratorKey::readOrNotify(self, QStringLiteral("Error generating quiz: "));
    if (!apiKey)
        co_return;

    ordered_json body = ordered_json::object();
    // Read after the key has arrived, so a model switch made during that wait counts.
    // generateArticle() gets its model as an argument instead.
    body["model"] = m_selectedModel.toStdString();
    body["messages"] = ordered_json::array(
        { ServiceCall::userMessage(quizPrompt(topic, audience, tone, structure)) });
    body["chatsession"] = m_chatSessionId.toStdString();

    // Comes after the key check, so a generator that stops for lack of a key never enters the
    // loading state.
    setIsLoading(true);
    appendMessageWithoutSave(Msg::text(Msg::kBot, QStringLiteral("Generating a quiz on ") + topic
                                                      + QStringLiteral(" for ") + audience
                                                      + QStringLiteral(" with ") + tone
                                                      + QStringLiteral(" tone")));
    setShowSuggestions(false);

    try {
        const HttpReply reply = co_await Http::post(
            ServiceCall::keyedUrl(QStringLiteral("/openai/v1/chat/completions"), *apiKey),
            QByteArray::fromStdString(body.dump()), ServiceCall::kJsonContentType);
        if (!self)
            co_return;
        // Parsed before the status is looked at: a body that is not JSON is an error whatever
        // the status.
        const ordered_json data = ServiceCall::parseJson(reply.text());
        // Shared by two cases: a bad status, and a 200 reply whose message has no content, which
        // then reads "Failed to generate quiz: 200".
        const QString failed = QStringLiteral("Failed to generate quiz: ") + QString::number(reply.status);
        if (reply.status != 200) {
            showNotice(failed);
        } else {
            if (!data.is_object())
                throw ShapeError("The reply is not a JSON object");
            const auto choices = data.find("choices");
            // Missing, null and empty "choices" all end quietly here, with neither a message nor a
            // notice; generateArticle() treats the same replies as errors.
            const bool noChoices = choices == data.end() || choices->is_null()
                || (choices->is_array() && choices->empty());
            if (!noChoices) {
                if (!choices->is_array())
                    throw ShapeError("\"choices\" is not an array");
                // front() needs a non-empty array, which the two tests above have established.
                const ordered_json &message = ServiceCall::objectMember(choices->front(), "message");
                if (const std::optional<QString> content = ServiceCall::optionalString(message, "content"))
                    addMessage(Msg::text(Msg::kBot, *content));
                else
                    showNotice(failed);
            }
        }
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        showNotice(QStringLiteral("Error generating quiz: ") + ServiceCall::describe(error, apiKey));
    }
    // The early returns above skip this only when there was no key or the screen is gone.
    setIsLoading(false);
}
