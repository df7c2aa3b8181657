#pragma once

#include <nlohmann/json.hpp>

#include <QList>
#include <QString>

// One message of the conversation: a string-keyed record whose keys keep the order in which they
// were put in ("role", "text", "image", "viewMode"). Stored exactly as it is.
using ChatMessage = nlohmann::ordered_json;
using ChatMessages = QList<ChatMessage>;

namespace Msg {
inline constexpr const char *kRole = "role";
inline constexpr const char *kText = "text";
inline constexpr const char *kImage = "image";
inline constexpr const char *kViewMode = "viewMode";
inline constexpr const char *kUser = "user";
inline constexpr const char *kBot = "bot";
inline constexpr const char *kMarkdown = "markdown";
inline constexpr const char *kRaw = "raw";

inline std::string utf8(const QString &s)
{
    return s.toStdString();
}
inline QString qstr(const std::string &s)
{
    return QString::fromStdString(s);
}

/// {"role": role, "text": text}
inline ChatMessage text(const char *role, const QString &text)
{
    ChatMessage m = ChatMessage::object();
    m[kRole] = role;
    m[kText] = utf8(text);
    return m;
}
/// {"role": "bot", "text": text, "viewMode": "markdown"}
inline ChatMessage markdown(const QString &text)
{
    ChatMessage m = Msg::text(kBot, text);
    m[kViewMode] = kMarkdown;
    return m;
}
/// {"role": "bot", "image": base64}
inline ChatMessage image(const std::string &base64)
{
    ChatMessage m = ChatMessage::object();
    m[kRole] = kBot;
    m[kImage] = base64;
    return m;
}
/// The string value of a key, "" when absent or not a string.
inline QString field(const ChatMessage &m, const char *key)
{
    auto it = m.find(key);
    if (it == m.end() || !it->is_string())
        return {};
    return qstr(it->get<std::string>());
}
} // namespace Msg
