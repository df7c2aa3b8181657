/*
 * Requests images with a multipart form and adds each returned base64 string to the chat as a
 * message of its own. The key is read before the try, so a failed read goes to whoever awaits the
 * coroutine, as generateArticle() does for its tool calls. From the request on, failures become
 * bot messages instead of notices, and the loading state is cleared at the end.
 */
#include "chat/chat_screen_state.h"

#include "auth/auth_service.h"
#include "generators/generator_key.h"
#include "generators/service_call.h"
#include "net/http.h"

#include <QPointer>
#include <QStringDecoder>

using nlohmann::ordered_json;
using ServiceCall::ShapeError;

namespace {
const QString kNoImages = QStringLiteral("Failed to generate image(s).");

// The image service's body is read as UTF-8 whatever the reply says.
QString strictUtf8(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The conversion happens when the decoder's result is assigned to a QString, so the type is
    // spelled out and hasError() is asked only afterwards.
    QString text = decoder.decode(body);
    if (decoder.hasError())
        throw HttpError("The reply is not valid UTF-8 text");
    return text;
}
} // namespace

QCoro::Task<> ChatScreenState::generateImage(QString prompt, QString style, QString resolution,
                                             int imageCount)
{
    QPointer<ChatScreenState> self(this);
    const std::optional<QString> apiKey = co_await AuthService::getApiKey();
    if (!self)
        co_return;
    if (!apiKey) {
        showNotice(GeneratorKey::kNoKeyNotice);
        co_return;
    }

    setIsLoading(true);
    setShowSuggestions(false);
    try {
        QList<QPair<QString, QString>> fields;
        fields.append({ QStringLiteral("prompt"), prompt });
        fields.append({ QStringLiteral("style"), style });
        fields.append({ QStringLiteral("resolution"), resolution });
        fields.append({ QStringLiteral("imageCount"), QString::number(imageCount) });
        fields.append({ QStringLiteral("mimeType"), QStringLiteral("image/png") });
        // The field list is moved into the request and must not be used after this.
        const HttpReply reply = co_await Http::postMultipart(
            ServiceCall::keyedUrl(QStringLiteral("/openai/dall-e"), *apiKey), std::move(fields));
        if (!self)
            co_return;
        // Parsed before the status is looked at: a body that is not JSON is a connection error
        // whatever the status.
        const ordered_json data = ServiceCall::parseJson(strictUtf8(reply.body));
        // A status of 500 with a JSON body and the reason "Internal Server Error" shows "Error:
        // 500 - Internal Server Error".
        if (reply.status != 200) {
            addMessage(Msg::text(Msg::kBot, QStringLiteral("Error: %1 - %2")
                                                .arg(reply.status)
                                                .arg(QString::fromLatin1(reply.reasonPhrase))));
        } else {
            if (!data.is_object())
                throw ShapeError("The reply is not a JSON object");
            const auto status = data.find("status");
            // A 200 reply must also say "success" in its body; otherwise the same error line
            // appears with the HTTP status, for example "Error: 200 - OK".
            if (status == data.end() || *status != "success") {
                addMessage(Msg::text(Msg::kBot, QStringLiteral("Error: %1 - %2")
                                                    .arg(reply.status)
                                                    .arg(QString::fromLatin1(reply.reasonPhrase))));
            } else if (const auto images = data.find("images"); images == data.end() || images->is_null()) {
                // Missing or null "images" is reported, while an empty array passes through the
                // loop below and adds no message.
                addMessage(Msg::text(Msg::kBot, kNoImages));
            } else {
                if (!images->is_array())
                    throw ShapeError("\"images\" is not an array");
                for (const ordered_json &image : *images) {
                    if (!image.is_string())
                        throw ShapeError("An image is not base64 text");
                    // Images are added as they are read: for an array of one string and one
                    // number, the first image stays in the chat and a connection error message
                    // follows it.
                    addMessage(Msg::image(image.get<std::string>()));
                }
            }
        }
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        addMessage(Msg::text(Msg::kBot, QStringLiteral("Connection error: ")
                                            + ServiceCall::describe(error, apiKey)));
    }
    setIsLoading(false);
}
