#include "answer_versions.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

using nlohmann::ordered_json;

namespace {
// What makes one version: the members a message shows. "role" and the rest stay with the message.
const char *const kContentMembers[] = { "text", "image", "viewMode", ChatMessage::kEnded };

struct Versions
{
    std::vector<ordered_json> all; // every version's content, in order
    int shown = 0;
};

bool isContentMember(const std::string &key)
{
    return std::any_of(std::begin(kContentMembers), std::end(kContentMembers),
                       [&key](const char *member) { return key == member; });
}

ordered_json contentOf(const ChatMessage &message)
{
    ChatMessage plain = message;
    plain.memberOrder.clear();
    const ordered_json record = plain.toJson();
    ordered_json content = ordered_json::object();
    for (const auto &[key, value] : record.items()) {
        if (isContentMember(key))
            content[key] = value;
    }
    return content;
}

void setContent(ChatMessage &message, const ordered_json &content)
{
    message.text.reset();
    message.image.reset();
    message.viewMode.reset();
    for (const char *member : kContentMembers)
        message.extra.erase(member);
    for (const auto &[key, value] : content.items()) {
        if (!isContentMember(key))
            continue;
        if (!value.is_string() || key == ChatMessage::kEnded) {
            message.extra[key] = value;
            continue;
        }
        const QString s = QString::fromStdString(value.get<std::string>());
        if (key == "text")
            message.text = s;
        else if (key == "image")
            message.image = s.toLatin1();
        else
            message.viewMode = s;
    }
}

// Where the shown version stands and how many others there are, from the member alone (no
// content is copied: the list asks this of every message it draws); nullopt when the member
// holds something this build cannot read, {0, 0} without one.
std::optional<std::pair<int, int>> shape(const ChatMessage &message)
{
    const auto it = message.extra.find(AnswerVersions::kMember);
    if (it == message.extra.end())
        return std::pair(0, 0);
    if (!it->is_object())
        return std::nullopt;
    const auto shown = it->find(AnswerVersions::kShown);
    const auto others = it->find(AnswerVersions::kOthers);
    if (shown == it->end() || others == it->end() || !shown->is_number_integer() || !others->is_array()
        || others->empty())
        return std::nullopt;
    if (!std::all_of(others->begin(), others->end(), [](const ordered_json &o) { return o.is_object(); }))
        return std::nullopt;
    const auto place = shown->get<std::int64_t>();
    if (place < 0 || std::uint64_t(place) > others->size())
        return std::nullopt;
    return std::pair(int(place), int(others->size()));
}

// The versions of a message; nullopt when its member holds something this build cannot read.
std::optional<Versions> read(const ChatMessage &message)
{
    const std::optional<std::pair<int, int>> where = shape(message);
    if (!where)
        return std::nullopt;
    Versions v;
    v.shown = where->first;
    if (where->second > 0) {
        const ordered_json &others = message.extra.at(AnswerVersions::kMember).at(AnswerVersions::kOthers);
        v.all.assign(others.begin(), others.end());
    }
    v.all.insert(v.all.begin() + v.shown, contentOf(message));
    return v;
}

void write(ChatMessage &message, const Versions &v)
{
    setContent(message, v.all.at(v.shown));
    if (v.all.size() == 1) {
        message.extra.erase(AnswerVersions::kMember);
        return;
    }
    ordered_json others = ordered_json::array();
    for (int i = 0; i < int(v.all.size()); ++i) {
        if (i != v.shown)
            others.push_back(v.all.at(i));
    }
    ordered_json member = ordered_json::object();
    member[AnswerVersions::kShown] = unsigned(v.shown);
    member[AnswerVersions::kOthers] = std::move(others);
    message.extra[AnswerVersions::kMember] = std::move(member);
}
} // namespace

int AnswerVersions::count(const ChatMessage &message)
{
    const std::optional<std::pair<int, int>> where = shape(message);
    return where ? where->second + 1 : 1;
}

int AnswerVersions::shown(const ChatMessage &message)
{
    const std::optional<std::pair<int, int>> where = shape(message);
    return where ? where->first : 0;
}

bool AnswerVersions::canAdd(const ChatMessage &message)
{
    return shape(message).has_value();
}

bool AnswerVersions::add(ChatMessage &message, const ChatMessage &answer)
{
    std::optional<Versions> v = read(message);
    if (!v)
        return false;
    v->all.push_back(contentOf(answer));
    v->shown = int(v->all.size()) - 1;
    write(message, *v);
    return true;
}

bool AnswerVersions::show(ChatMessage &message, int index)
{
    std::optional<Versions> v = read(message);
    if (!v || index < 0 || index >= int(v->all.size()))
        return false;
    if (index == v->shown)
        return true;
    v->shown = index;
    write(message, *v);
    return true;
}

bool AnswerVersions::dropShown(ChatMessage &message)
{
    std::optional<Versions> v = read(message);
    if (!v || v->all.size() < 2)
        return false;
    v->all.erase(v->all.begin() + v->shown);
    v->shown = std::max(0, v->shown - 1);
    write(message, *v);
    return true;
}
