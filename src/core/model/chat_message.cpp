#include "chat_message.h"

#include <stdexcept>

using nlohmann::ordered_json;

ChatMessage ChatMessage::user(const QString &text)
{
    ChatMessage m;
    m.role = QString::fromLatin1(kUser);
    m.text = text;
    return m;
}

ChatMessage ChatMessage::bot(const QString &text)
{
    ChatMessage m;
    m.role = QString::fromLatin1(kBot);
    m.text = text;
    return m;
}

ChatMessage ChatMessage::markdown(const QString &text)
{
    ChatMessage m = bot(text);
    m.viewMode = QString::fromLatin1(kMarkdown);
    return m;
}

ChatMessage ChatMessage::picture(const QByteArray &base64)
{
    ChatMessage m;
    m.role = QString::fromLatin1(kBot);
    m.image = base64;
    return m;
}

ordered_json ChatMessage::toJson() const
{
    ordered_json record = ordered_json::object();
    if (role)
        record["role"] = role->toStdString();
    if (text)
        record["text"] = text->toStdString();
    if (image)
        record["image"] = image->toStdString();
    if (viewMode)
        record["viewMode"] = viewMode->toStdString();
    for (const auto &[key, value] : extra.items())
        record[key] = value;
    return record;
}

ChatMessage ChatMessage::fromJson(const ordered_json &record)
{
    if (!record.is_object())
        throw std::invalid_argument("A stored message is not an object");
    ChatMessage m;
    for (const auto &[key, value] : record.items()) {
        if (!value.is_string()) {
            m.extra[key] = value;
            continue;
        }
        const std::string &s = value.get_ref<const std::string &>();
        if (key == "role")
            m.role = QString::fromStdString(s);
        else if (key == "text")
            m.text = QString::fromStdString(s);
        else if (key == "image")
            m.image = QByteArray::fromStdString(s);
        else if (key == "viewMode")
            m.viewMode = QString::fromStdString(s);
        else
            m.extra[key] = value;
    }
    return m;
}

bool ChatMessage::operator==(const ChatMessage &other) const
{
    return role == other.role && text == other.text && image == other.image
        && viewMode == other.viewMode && extra == other.extra;
}
