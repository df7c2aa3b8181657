#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <stdexcept>

// Pieces shared by the requests of the conversation engine.
namespace ServiceCall {
/// JSON request bodies go out as UTF-8 and say so.
inline constexpr const char *kJsonContentType = "application/json; charset=utf-8";

/// A reply that parsed but does not have the shape the client reads.
class ShapeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// base address + path + "?vantorkey=" + the key. The key is percent-encoded so that a key
/// holding '&', '#' or '=' cannot change the request; an ordinary key goes out unchanged.
QUrl keyedUrl(const QString &path, const QString &apiKey);

/// Form encoding of one query value: a space becomes '+', everything but A-Z a-z 0-9 - . _ ~
/// is percent-encoded as UTF-8.
QString formEncode(const QString &value);

/// A service host setting without its trailing slashes, ready for a path.
QString hostAddress(const QUrl &host);

/// {"role":"user","content":[{"type":"text","text":...}(,{"type":"image_url",...})]}
nlohmann::ordered_json userMessage(const QString &text,
                                   const std::optional<QString> &attachmentBase64 = std::nullopt);

/// Parses reply text as JSON within the bounds of BoundedJson: throws on invalid JSON, on nesting
/// deeper than 64 levels and on more than 64 MB.
nlohmann::ordered_json parseJson(const QString &text);

/// The description of a caught failure, with every known secret masked.
QString describe(const std::exception &error, const std::optional<QString> &apiKey = std::nullopt);

/// Whether an error object's "code" or "type" names the key ("invalid_api_key", "apiKeyInvalid",
/// "missing_key"...): the service says the key is the problem.
bool namesTheKey(const nlohmann::ordered_json &error);

/// Whether an answer refuses the key the request carried: HTTP 401, or a JSON body whose "error"
/// object, or whose own "code" (as the news service writes it), names the key, or whose
/// "response_code" is 401. A body that is not JSON decides nothing.
bool refusesKey(int status, const QByteArray &body);

/// The member `key` of `object` when it is an object; throws ShapeError otherwise.
const nlohmann::ordered_json &objectMember(const nlohmann::ordered_json &object, const char *key);

/// An argument or field that must be a string when present: nullopt when absent or null.
std::optional<QString> optionalString(const nlohmann::ordered_json &object, const char *key);
} // namespace ServiceCall
