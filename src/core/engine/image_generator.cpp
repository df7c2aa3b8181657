#include "image_generator.h"

#include "engine/service_call.h"
#include "model/stored_texts.h"

#include <QCoreApplication>
#include <QStringDecoder>

using nlohmann::ordered_json;
using ServiceCall::ShapeError;

namespace {
// The image service's body is read as UTF-8 whatever the reply says.
QString strictUtf8(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        throw HttpError("The reply is not valid UTF-8 text");
    return text;
}

ChatMessage statusError(const HttpReply &reply)
{
    return ChatMessage::bot(QStringLiteral("Error: %1 - %2")
                                .arg(reply.status)
                                .arg(QString::fromLatin1(reply.reasonPhrase)));
}
} // namespace

QCoro::Task<GeneratorResult> ImageGenerator::generate(ServiceClient client, Request request)
{
    GeneratorResult result;
    try {
        QList<QPair<QString, QString>> fields;
        fields.append({ QStringLiteral("prompt"), request.prompt });
        fields.append({ QStringLiteral("style"), request.style });
        fields.append({ QStringLiteral("resolution"), request.resolution });
        fields.append({ QStringLiteral("imageCount"), QString::number(request.imageCount) });
        fields.append({ QStringLiteral("mimeType"), QStringLiteral("image/png") });
        const Http::Options options = client.options(Http::kImageMaxBodyBytes);
        const HttpReply reply = co_await Http::postMultipart(
            client.keyedUrl(QStringLiteral("/openai/dall-e")), fields, options);
        // Known before the body is read: a refusal sent as an HTML page still asks for sign-in.
        result.keyRefused = ServiceCall::refusesKey(reply.status, reply.body);
        // Parsed before the status is looked at: a body that is not JSON is a connection error
        // whatever the status.
        const ordered_json data = ServiceCall::parseJson(strictUtf8(reply.body));
        if (reply.status != 200) {
            result.messages.append(statusError(reply));
            co_return result;
        }
        if (!data.is_object())
            throw ShapeError("The reply is not a JSON object");
        const auto status = data.find("status");
        if (status == data.end() || *status != "success") {
            result.messages.append(statusError(reply));
            co_return result;
        }
        const auto images = data.find("images");
        if (images == data.end() || images->is_null()) {
            result.messages.append(ChatMessage::bot(StoredTexts::imageFailed()));
            co_return result;
        }
        if (!images->is_array())
            throw ShapeError("\"images\" is not an array");
        if (images->empty()) {
            result.messages.append(ChatMessage::bot(StoredTexts::noPictures()));
            co_return result;
        }
        for (const ordered_json &image : *images) {
            if (!image.is_string())
                throw ShapeError("An image is not base64 text");
            result.messages.append(
                ChatMessage::picture(QByteArray::fromStdString(image.get<std::string>())));
        }
    } catch (const RequestStopped &) {
        throw; // stopped by the user: nothing to report
    } catch (const std::exception &error) {
        // Pictures read before the failure stay, followed by what went wrong.
        result.messages.append(ChatMessage::bot(StoredTexts::connectionError().arg(client.describe(error))));
    }
    co_return result;
}
