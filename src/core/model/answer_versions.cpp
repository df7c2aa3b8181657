/*
 * Keeps several versions of an answer inside one message and switches which of them the
 * conversation shows. The message carries the shown version as its ordinary content, while a
 * member in its extra data holds the other versions, the shown one's place and how many messages
 * above belong to it. To make a change, read() gathers the versions into one list, the list or its
 * index is altered, and write() replaces the rows. shape() checks the member first, so one it
 * cannot read is left untouched.
 */
#include "answer_versions.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

using nlohmann::ordered_json;

namespace {
// What makes one version: the members a message shows. "role" and the rest stay with the message.
const char *const kContentMembers[] = { "text", "image", "viewMode", ChatMessage::kEnded };

// Working form of an answer, with the shown version in its place in the list. write() needs
// `shown` to be a valid index of `all`.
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

// Clears every content member first, so that one the new version lacks, such as an image, does not
// linger from the old version.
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
        // A value that is not a string does not fit the typed fields; extra keeps it as it is
        // instead of losing it.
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

bool isRecordList(const ordered_json &value)
{
    return value.is_array()
        && std::all_of(value.begin(), value.end(), [](const ordered_json &r) { return r.is_object(); });
}

// The defaults describe a message without the member: one version, shown at place 0, with no rows
// above.
struct Shape
{
    int shown = 0;
    int others = 0;
    int shownBefore = 0;
};

// Where the shown version stands, how many others there are and how many messages above the
// member's own belong to the shown one, from the member alone (no content is copied: the list
// asks this of every message it draws); nullopt when the member holds something this build
// cannot read, all 0 without one.
std::optional<Shape> shape(const ChatMessage &message)
{
    const auto it = message.extra.find(AnswerVersions::kMember);
    if (it == message.extra.end())
        return Shape {};
    if (!it->is_object())
        return std::nullopt;
    const auto shown = it->find(AnswerVersions::kShown);
    const auto others = it->find(AnswerVersions::kOthers);
    // An empty list counts as unreadable too: write() drops the member once a single version is
    // left, so there is at least one other.
    if (shown == it->end() || others == it->end() || !shown->is_number_integer() || !others->is_array()
        || others->empty())
        return std::nullopt;
    const auto readable = [](const ordered_json &o) {
        if (!o.is_object())
            return false;
        const auto before = o.find(AnswerVersions::kBefore);
        return before == o.end() || isRecordList(*before);
    };
    // One unreadable entry rejects the whole member, because write() would rebuild it from
    // everything read.
    if (!std::all_of(others->begin(), others->end(), readable))
        return std::nullopt;
    // The shown version is not among the others, so its place may equal their number: with 2
    // others, 0 to 2 are valid.
    const auto place = shown->get<std::int64_t>();
    if (place < 0 || std::uint64_t(place) > others->size())
        return std::nullopt;
    std::int64_t before = 0;
    if (const auto count = it->find(AnswerVersions::kShownBefore); count != it->end()) {
        if (!count->is_number_integer())
            return std::nullopt;
        before = count->get<std::int64_t>();
        if (before < 0 || before > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    return Shape { int(place), int(others->size()), int(before) };
}

// The versions of the answer shown in rows first..row of `messages` (the member on `row`);
// nullopt when the member holds something this build cannot read.
std::optional<Versions> read(const ChatMessages &messages, int first, int row)
{
    if (first < 0 || first > row || row >= messages.size())
        return std::nullopt;
    const ChatMessage &message = messages.at(row);
    const std::optional<Shape> where = shape(message);
    if (!where)
        return std::nullopt;
    Versions v;
    v.shown = where->shown;
    if (where->others > 0) {
        const ordered_json &others = message.extra.at(AnswerVersions::kMember).at(AnswerVersions::kOthers);
        v.all.assign(others.begin(), others.end());
    }
    ordered_json shown = contentOf(message);
    // The live rows above are stored as full records, since they come back as messages of their
    // own; the last row gives just its content.
    if (first < row) {
        ordered_json before = ordered_json::array();
        for (int r = first; r < row; ++r)
            before.push_back(messages.at(r).toJson());
        shown[AnswerVersions::kBefore] = std::move(before);
    }
    // With others [A, C] and shown 1 the list becomes [A, shown, C]. Without the member it holds
    // the shown content alone.
    v.all.insert(v.all.begin() + v.shown, std::move(shown));
    return v;
}

// Puts the versions of the answer shown in rows first..row back, the shown one in the list;
// returns the row of the answer's last message.
int write(ChatMessages &messages, int first, int row, const Versions &v)
{
    const ordered_json &shown = v.all.at(v.shown);
    // Starting from the answer's current last message keeps what is not content, such as its role,
    // across versions.
    ChatMessage message = messages.at(row);
    setContent(message, shown);
    ChatMessages rows;
    if (const auto before = shown.find(AnswerVersions::kBefore); before != shown.end()) {
        for (const ordered_json &record : *before)
            rows.append(ChatMessage::fromJson(record));
    }
    if (v.all.size() == 1) {
        message.extra.erase(AnswerVersions::kMember);
    } else {
        ordered_json others = ordered_json::array();
        for (int i = 0; i < int(v.all.size()); ++i) {
            if (i != v.shown)
                others.push_back(v.all.at(i));
        }
        ordered_json member = ordered_json::object();
        member[AnswerVersions::kShown] = unsigned(v.shown);
        member[AnswerVersions::kOthers] = std::move(others);
        if (!rows.isEmpty())
            member[AnswerVersions::kShownBefore] = unsigned(rows.size());
        message.extra[AnswerVersions::kMember] = std::move(member);
    }
    rows.append(std::move(message));
    // The number of rows can change, and the rows below move with it. For first 2 and row 4, a
    // version with one message before it replaces three rows with two, and the result is 3.
    messages.remove(first, row - first + 1);
    for (qsizetype i = 0; i < rows.size(); ++i)
        messages.insert(first + i, rows.at(i));
    return first + int(rows.size()) - 1;
}

// The version `answer` makes: the content of its last message, the others before it.
ordered_json versionOf(const ChatMessages &answer)
{
    ordered_json version = contentOf(answer.last());
    if (answer.size() > 1) {
        ordered_json before = ordered_json::array();
        for (qsizetype i = 0; i + 1 < answer.size(); ++i)
            before.push_back(answer.at(i).toJson());
        version[AnswerVersions::kBefore] = std::move(before);
    }
    return version;
}

// Runs a change of the conversation on one message alone: refused when it would take rows above
// it or put rows there.
template<typename Change>
bool onOwn(ChatMessage &message, Change change)
{
    // The rows above are not at hand here, and replacing the message alone would leave them
    // behind.
    if (AnswerVersions::shownBefore(message) > 0)
        return false;
    ChatMessages one { message };
    // Row 0 is the one result that means a single message: -1 is a refusal, and a higher row means
    // the version brought messages before it. The change ran on a copy, so `message` is then
    // untouched.
    if (change(one) != 0)
        return false;
    message = one.first();
    return true;
}
} // namespace

// An unreadable member counts as one version here; canAdd() tells that case apart.
int AnswerVersions::count(const ChatMessage &message)
{
    const std::optional<Shape> where = shape(message);
    return where ? where->others + 1 : 1;
}

int AnswerVersions::shown(const ChatMessage &message)
{
    const std::optional<Shape> where = shape(message);
    return where ? where->shown : 0;
}

int AnswerVersions::shownBefore(const ChatMessage &message)
{
    const std::optional<Shape> where = shape(message);
    return where ? where->shownBefore : 0;
}

bool AnswerVersions::canAdd(const ChatMessage &message)
{
    return shape(message).has_value();
}

bool AnswerVersions::add(ChatMessage &message, const ChatMessage &answer)
{
    return onOwn(message, [&answer](ChatMessages &one) { return addIn(one, 0, 0, { answer }); });
}

bool AnswerVersions::show(ChatMessage &message, int index)
{
    return onOwn(message, [index](ChatMessages &one) { return showIn(one, 0, index); });
}

bool AnswerVersions::dropShown(ChatMessage &message)
{
    return onOwn(message, [](ChatMessages &one) { return dropShownIn(one, 0); });
}

int AnswerVersions::addIn(ChatMessages &messages, int first, int row, const ChatMessages &answer)
{
    if (answer.isEmpty())
        return -1;
    std::optional<Versions> v = read(messages, first, row);
    if (!v)
        return -1;
    v->all.push_back(versionOf(answer));
    // The new version goes last and is shown at once: added to two versions, it gets index 2.
    v->shown = int(v->all.size()) - 1;
    return write(messages, first, row, *v);
}

int AnswerVersions::showIn(ChatMessages &messages, int row, int index)
{
    if (row < 0 || row >= messages.size())
        return -1;
    // `row` is the answer's last message, the one that carries the member; the first row follows
    // from the count stored there.
    const int first = row - shownBefore(messages.at(row));
    std::optional<Versions> v = read(messages, first, row);
    if (!v || index < 0 || index >= int(v->all.size()))
        return -1;
    if (index == v->shown)
        return row;
    v->shown = index;
    return write(messages, first, row, *v);
}

int AnswerVersions::dropShownIn(ChatMessages &messages, int row)
{
    if (row < 0 || row >= messages.size())
        return -1;
    const int first = row - shownBefore(messages.at(row));
    std::optional<Versions> v = read(messages, first, row);
    // The last remaining version cannot be dropped, as the message would have no content left.
    if (!v || v->all.size() < 2)
        return -1;
    v->all.erase(v->all.begin() + v->shown);
    // Shows the version before the dropped one, or the new first: dropping B from [A, B, C] shows
    // A, dropping A shows B.
    v->shown = std::max(0, v->shown - 1);
    return write(messages, first, row, *v);
}
