/*
 * Builds messages and carries them to and from JSON so that a record survives loading and saving.
 * fromJson() puts text values of known members into typed fields and everything else into `extra`,
 * and notes the member order when it is unusual. toJson() merges both stores again and then
 * applies that order, so the two functions must agree on which members are known and how they are
 * ordered.
 */
#include "chat_message.h"

#include <algorithm>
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

QString ChatMessage::ended() const
{
    const auto it = extra.find(kEnded);
    // A mark that is not a string reads as "", like a missing one, but stays in `extra` and is
    // still written back.
    return it != extra.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

void ChatMessage::setEnded(const char *how)
{
    // Replaces an earlier mark. `how` becomes a JSON string, so it must not be null.
    extra[kEnded] = how;
}

namespace {
const char *const kKnownMembers[] = { "role", "text", "image", "viewMode" };
}

ordered_json ChatMessage::toJson() const
{
    // The known members in their order (one holding something other than text, such as a null
    // "text", keeps its place), then the ones this build does not read.
    ordered_json record = ordered_json::object();
    // A typed field wins over an entry of the same name in `extra`. After reading {"text": null}
    // the field is unset and the null sits in `extra`, so the null is written in second place,
    // where the text would go.
    const auto putKnown = [&](const char *key, const std::optional<std::string> &value) {
        if (value)
            record[key] = *value;
        else if (const auto it = extra.find(key); it != extra.end())
            record[key] = *it;
    };
    const auto utf8 = [](const std::optional<QString> &s) {
        return s ? std::optional<std::string>(s->toStdString()) : std::nullopt;
    };
    putKnown("role", utf8(role));
    putKnown("text", utf8(text));
    putKnown("image", image ? std::optional<std::string>(image->toStdString()) : std::nullopt);
    putKnown("viewMode", utf8(viewMode));
    // Names already written are skipped, otherwise an old value in `extra` would overwrite the
    // typed field.
    for (const auto &[key, value] : extra.items()) {
        if (!record.contains(key))
            record[key] = value;
    }
    if (memberOrder.empty())
        return record;

    // A record read in another order keeps it; members added since go after, as they came.
    ordered_json ordered = ordered_json::object();
    // A remembered name whose member is gone is passed over. With the order text, role and a view
    // mode set later, the result is text, role, viewMode.
    for (const std::string &key : memberOrder) {
        if (const auto it = record.find(key); it != record.end())
            ordered[key] = *it;
    }
    for (const auto &[key, value] : record.items()) {
        if (!ordered.contains(key))
            ordered[key] = value;
    }
    return ordered;
}

ChatMessage ChatMessage::fromJson(const ordered_json &record)
{
    if (!record.is_object())
        throw std::invalid_argument("A stored message is not an object");
    ChatMessage m;
    std::vector<std::string> order;
    for (const auto &[key, value] : record.items()) {
        order.push_back(key);
        // This test comes before the names are compared, so a known member with a number or null
        // lands in `extra` too.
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
    // Remember the order only when toJson() would not give it anyway.
    std::vector<std::string> canonical;
    // Rebuilds the order toJson() would choose. For text, role, id that is role, text, id, which
    // differs, so the order read is kept; for role, text, id nothing is stored.
    for (const char *known : kKnownMembers) {
        if (record.contains(known))
            canonical.push_back(known);
    }
    for (const auto &[key, value] : record.items()) {
        if (std::find(std::begin(kKnownMembers), std::end(kKnownMembers), key) == std::end(kKnownMembers))
            canonical.push_back(key);
    }
    if (canonical != order)
        m.memberOrder = std::move(order);
    return m;
}

bool ChatMessage::operator==(const ChatMessage &other) const
{
    // `memberOrder` is left out: messages whose typed fields merely came in another order count as
    // equal.
    return role == other.role && text == other.text && image == other.image
        && viewMode == other.viewMode && extra == other.extra;
}
