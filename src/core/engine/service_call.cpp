/*
 * Builds the addresses and message bodies the engine sends and reads the JSON that comes back. The
 * building half percent-encodes values before they enter an address, so they cannot alter its
 * structure. The reading half throws ShapeError when a member has the wrong type, while refusesKey
 * and namesTheKey answer false to what they cannot interpret. The functions hold no state of their
 * own; the base address comes from the current settings.
 */
#include "service_call.h"

#include "base/bounded_json.h"
#include "net/http.h"
#include "settings/known_secrets.h"
#include "settings/settings.h"

QUrl ServiceCall::keyedUrl(const QString &path, const QString &apiKey)
{
    // The "?" is added here, so `path` must not bring a query of its own. A key "a&b=c" goes out
    // as "a%26b%3Dc".
    return Http::exactUrl(Settings::current().serviceAddress(path) + QStringLiteral("?vantorkey=")
                          + QString::fromLatin1(QUrl::toPercentEncoding(apiKey)));
}

QString ServiceCall::formEncode(const QString &value)
{
    QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(value));
    // Encoding comes first, so a real plus is already "%2B" when spaces turn into "+": "a b+c"
    // becomes "a+b%2Bc".
    encoded.replace(QLatin1String("%20"), QLatin1String("+"));
    return encoded;
}

QString ServiceCall::hostAddress(const QUrl &host)
{
    QString base = host.toString(QUrl::FullyEncoded);
    // A loop, since a setting may end in several slashes: "host/api//" becomes "host/api".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

nlohmann::ordered_json ServiceCall::userMessage(const QString &text,
                                                const std::optional<QString> &attachmentBase64)
{
    using nlohmann::ordered_json;
    ordered_json textPart = ordered_json::object();
    textPart["type"] = "text";
    textPart["text"] = text.toStdString();
    ordered_json content = ordered_json::array();
    content.push_back(std::move(textPart));
    // An absent attachment and an empty one both leave the text part alone in the list.
    if (attachmentBase64 && !attachmentBase64->isEmpty()) {
        // The service reads every attachment through the image part, whatever its real type.
        ordered_json url = ordered_json::object();
        url["url"] = "data:image/jpeg;base64," + attachmentBase64->toStdString();
        ordered_json imagePart = ordered_json::object();
        imagePart["type"] = "image_url";
        imagePart["image_url"] = std::move(url);
        content.push_back(std::move(imagePart));
    }
    ordered_json message = ordered_json::object();
    message["role"] = "user";
    message["content"] = std::move(content);
    return message;
}

nlohmann::ordered_json ServiceCall::parseJson(const QString &text)
{
    return BoundedJson::parseOrdered(text.toStdString());
}

QString ServiceCall::describe(const std::exception &error, const std::optional<QString> &apiKey)
{
    return KeyMask::maskKnown(QString::fromUtf8(error.what()), apiKey);
}

// Returns a reference into `object`, so the caller must keep that object alive while using it. A
// member that is null counts as missing.
const nlohmann::ordered_json &ServiceCall::objectMember(const nlohmann::ordered_json &object,
                                                        const char *key)
{
    if (!object.is_object())
        throw ShapeError(std::string("Expected an object holding \"") + key + "\"");
    const auto it = object.find(key);
    if (it == object.end() || !it->is_object())
        throw ShapeError(std::string("The reply has no \"") + key + "\" object");
    return *it;
}

std::optional<QString> ServiceCall::optionalString(const nlohmann::ordered_json &object,
                                                   const char *key)
{
    if (!object.is_object())
        throw ShapeError(std::string("Expected an object holding \"") + key + "\"");
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    // Only absence and null are forgiven: a number under the key throws, with "number" named in
    // the text.
    if (!it->is_string())
        throw ShapeError(std::string("\"") + key + "\" must be a string, but is "
                         + it->type_name());
    return QString::fromStdString(it->get_ref<const std::string &>());
}

bool ServiceCall::namesTheKey(const nlohmann::ordered_json &error)
{
    if (!error.is_object())
        return false;
    // One matching member is enough, and a value that is not a string is passed over.
    // "apiKeyInvalid" matches through "Key"; "rate_limit" does not.
    for (const char *member : { "code", "type" }) {
        const auto it = error.find(member);
        if (it != error.end() && it->is_string()
            && QString::fromStdString(it->get<std::string>()).contains(QLatin1String("key"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool ServiceCall::refusesKey(int status, const QByteArray &body)
{
    constexpr int kUnauthorized = 401;
    // The status settles it alone, so the body of a 401 is not parsed.
    if (status == kUnauthorized)
        return true;
    nlohmann::ordered_json answer;
    try {
        answer = parseJson(QString::fromUtf8(body));
    } catch (const std::exception &) {
        return false; // an HTML page or such says nothing about the key
    }
    if (!answer.is_object())
        return false;
    if (const auto error = answer.find("error"); error != answer.end() && namesTheKey(*error))
        return true;
    // Catches a refusal reported in the body under another HTTP status. The integer test comes
    // first, so the text "401" does not count.
    if (const auto code = answer.find("response_code"); code != answer.end() && code->is_number_integer()
        && code->get<long long>() == kUnauthorized)
        return true;
    // {"status":"error","code":"apiKeyInvalid",...}
    const auto said = answer.find("status");
    // The status text is required as well, so that a "code" in an ordinary reply is not taken for
    // a refusal.
    return said != answer.end() && *said == "error" && namesTheKey(answer);
}
