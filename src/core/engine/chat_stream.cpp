/*
 * Folds the events of one stream into member state and builds a complete reply from that state on
 * request. take() parses an event and checks its shape level by level, down to the first choice's
 * delta. Text is appended to m_text and handed back, while tool call pieces go through
 * takeToolCall(), which merges them into m_calls. An absent member and a null one are treated
 * alike, but a member of the wrong type throws Malformed. answer() changes nothing, so it can be
 * asked for at any point in the stream.
 */
#include "chat_stream.h"

#include "base/bounded_json.h"

using nlohmann::ordered_json;

namespace {
// Checked before index + 1 is computed, so that the addition cannot wrap round to zero for a huge
// index.
constexpr std::size_t kMaxToolCallIndex = 1024;

// The pointer refers into the object passed in, so it must not outlive the parsed chunk.
const ordered_json *member(const ordered_json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// A string member, or throws: a piece of the wrong type would make the answer something else.
const std::string *stringMember(const ordered_json &object, const char *key)
{
    const ordered_json *value = member(object, key);
    if (!value)
        return nullptr;
    if (!value->is_string())
        throw ChatStream::Malformed(std::string("A stream chunk's \"") + key + "\" is not a string");
    return &value->get_ref<const std::string &>();
}
} // namespace

QString ChatStream::take(const QByteArray &data)
{
    // This end marker is not valid JSON, so it has to be recognised before the parser sees it.
    if (data.trimmed() == "[DONE]") {
        m_done = true;
        return {};
    }
    ordered_json chunk;
    try {
        chunk = BoundedJson::parseOrdered(std::string_view(data.constData(), std::size_t(data.size())));
    } catch (const std::exception &error) {
        throw Malformed(std::string("A stream event is not JSON: ") + error.what());
    }
    if (!chunk.is_object())
        throw Malformed("A stream event is not a JSON object");
    // An error takes precedence over choices in the same event. Once stored, it makes answer()
    // leave out the text and tool calls gathered earlier.
    if (const ordered_json *error = member(chunk, "error")) {
        m_error = *error;
        return {};
    }
    const ordered_json *choices = member(chunk, "choices");
    if (!choices)
        return {};
    if (!choices->is_array())
        throw Malformed("A stream chunk's \"choices\" is not an array");
    if (choices->empty())
        return {};
    // Only the first choice is read; further ones in the array are ignored.
    const ordered_json &choice = choices->front();
    if (!choice.is_object())
        throw Malformed("A stream chunk's choice is not an object");
    // Set before the delta is looked at, so a chunk that carries only a finish reason still gives
    // answer() a message to build.
    m_sawChoice = true;
    // A null reason leaves an earlier one in place.
    if (const std::string *reason = stringMember(choice, "finish_reason"))
        m_finishReason = *reason;
    const ordered_json *delta = member(choice, "delta");
    if (!delta)
        return {};
    if (!delta->is_object())
        throw Malformed("A stream chunk's \"delta\" is not an object");

    QString piece;
    if (const std::string *content = stringMember(*delta, "content")) {
        m_sawContent = true;
        // Checked before appending, so m_text never grows past the limit. Both sizes are UTF-8
        // bytes, not characters.
        if (m_text.size() + content->size() > kMaxTextBytes)
            throw Malformed("The streamed answer is too long");
        m_text += *content;
        piece = QString::fromStdString(*content);
    }
    if (const ordered_json *calls = member(*delta, "tool_calls")) {
        if (!calls->is_array())
            throw Malformed("A stream chunk's \"tool_calls\" is not an array");
        for (const ordered_json &call : *calls)
            takeToolCall(call);
    }
    return piece;
}

void ChatStream::takeToolCall(const ordered_json &delta)
{
    if (!delta.is_object())
        throw Malformed("A streamed tool call is not an object");
    // Pieces name their call by "index"; a service that leaves it out sends one call at a time.
    std::size_t index = m_calls.empty() ? 0 : m_calls.size() - 1;
    if (const ordered_json *given = member(delta, "index")) {
        if (!given->is_number_unsigned() && !(given->is_number_integer() && given->get<long long>() >= 0))
            throw Malformed("A streamed tool call's \"index\" is not a count");
        index = given->get<std::size_t>();
    }
    if (index >= kMaxToolCallIndex || (index >= m_calls.size() && index + 1 > kMaxToolCalls))
        throw Malformed("The streamed answer has too many tool calls");
    // Growing the list can move its elements, so the reference to the call is taken only
    // afterwards.
    if (index >= m_calls.size())
        m_calls.resize(index + 1);
    Call &call = m_calls[index];
    // For id, type and name the first value that is not empty wins, so a service may repeat them
    // in later pieces. Arguments are joined instead: {"a" followed by :1} gives {"a":1}.
    if (const std::string *id = stringMember(delta, "id"); id && call.id.empty())
        call.id = *id;
    if (const std::string *type = stringMember(delta, "type"); type && call.type.empty())
        call.type = *type;
    const ordered_json *function = member(delta, "function");
    if (!function)
        return;
    if (!function->is_object())
        throw Malformed("A streamed tool call's \"function\" is not an object");
    if (const std::string *name = stringMember(*function, "name"); name && call.name.empty())
        call.name = *name;
    if (const std::string *arguments = stringMember(*function, "arguments")) {
        // The total runs over all calls together, so many calls cannot each use up the full limit.
        m_argumentBytes += arguments->size();
        if (m_argumentBytes > kMaxArgumentBytes)
            throw Malformed("The streamed tool call arguments are too long");
        call.arguments += *arguments;
    }
}

ordered_json ChatStream::answer() const
{
    ordered_json whole = ordered_json::object();
    if (!m_error.is_null()) {
        whole["error"] = m_error;
        return whole;
    }
    whole["choices"] = ordered_json::array();
    if (!m_sawChoice)
        return whole;
    // An empty text is left out beside tool calls, but without them it is written as an empty
    // "content". If no content member came at all, none is written.
    ordered_json message = ordered_json::object();
    message["role"] = "assistant";
    // A whole answer with tool calls has no content; text that came along with them is kept as
    // content, which the reading of answers shows in their place.
    if (m_sawContent && !(m_text.empty() && !m_calls.empty()))
        message["content"] = m_text;
    if (!m_calls.empty()) {
        ordered_json calls = ordered_json::array();
        for (const Call &call : m_calls) {
            ordered_json entry = ordered_json::object();
            entry["id"] = call.id;
            // Streams name the type in the first piece only, and some never do.
            entry["type"] = call.type.empty() ? std::string("function") : call.type;
            ordered_json function = ordered_json::object();
            function["name"] = call.name;
            function["arguments"] = call.arguments;
            entry["function"] = std::move(function);
            calls.push_back(std::move(entry));
        }
        message["tool_calls"] = std::move(calls);
    }
    ordered_json choice = ordered_json::object();
    choice["index"] = 0;
    choice["message"] = std::move(message);
    // A default ordered_json is null, which marks an answer that has not given a reason for
    // finishing.
    choice["finish_reason"] = m_finishReason.empty() ? ordered_json() : ordered_json(m_finishReason);
    whole["choices"].push_back(std::move(choice));
    return whole;
}
