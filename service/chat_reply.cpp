/*
 * Builds the JSON of whole chat completions, tool calls and errors, and reads what the service
 * needs from a client's request. The completion builders differ in message and finish reason;
 * completion() wraps each message with an id, a time and a single choice. The request readers
 * check types before they go deeper, because operator[] on a const json must not be given a
 * missing key. The id counter is the one piece of state kept between calls.
 */
#include "chat_reply.h"

#include <atomic>
#include <chrono>

namespace {
std::string nextId(const char *prefix)
{
    // One counter serves both prefixes and restarts with the process. In a fresh process
    // toolCall() makes its entry first, so it yields call_1 inside chatcmpl-quillmate-2.
    static std::atomic<unsigned long long> counter {0};
    return std::string(prefix) + std::to_string(++counter);
}

long long created()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

ChatReply::json completion(const std::string &model, ChatReply::json message, const char *finishReason)
{
    return {{"id", nextId("chatcmpl-quillmate-")},
            {"object", "chat.completion"},
            {"created", created()},
            {"model", model},
            {"choices", ChatReply::json::array({{{"index", 0}, {"message", std::move(message)},
                                                 {"finish_reason", finishReason}}})}};
}
} // namespace

namespace ChatReply {

json content(const std::string &model, const std::string &text)
{
    return completion(model, {{"role", "assistant"}, {"content", text}}, "stop");
}

json toolCallEntry(const std::string &name, const json &arguments)
{
    // The arguments travel as a string holding JSON, not as a nested object. dump() is strict
    // here, so text in them must be valid UTF-8 or it throws.
    return {{"id", nextId("call_")},
            {"type", "function"},
            {"function", {{"name", name}, {"arguments", arguments.dump()}}}};
}

json toolCall(const std::string &model, const std::string &name, const json &arguments)
{
    return completion(model,
                      {{"role", "assistant"}, {"content", nullptr},
                       {"tool_calls", json::array({toolCallEntry(name, arguments)})}},
                      "tool_calls");
}

json contentWithToolCalls(const std::string &model, const std::string &text, const json &toolCalls)
{
    // `toolCalls` goes in as it is, so it has to be an array of toolCallEntry() results already.
    return completion(model, {{"role", "assistant"}, {"content", text}, {"tool_calls", toolCalls}},
                      "tool_calls");
}

json error(const std::string &message, const std::string &type, const std::string &code)
{
    return {{"error", {{"message", message}, {"type", type}, {"code", code}}}};
}

UserTurn lastUserTurn(const json &request)
{
    UserTurn turn;
    if (!request.is_object() || !request.contains("messages") || !request["messages"].is_array())
        return turn;
    const json *last = nullptr;
    // Each match overwrites the one before, so the last user message wins; the pointer refers into
    // `request` and copies nothing.
    for (const auto &m : request["messages"])
        if (m.is_object() && m.value("role", std::string()) == "user")
            last = &m;
    if (!last || !last->contains("content"))
        return turn;
    const json &content = (*last)["content"];
    if (content.is_string()) {
        turn.text = content.get<std::string>();
        return turn;
    }
    if (!content.is_array())
        return turn;
    for (const auto &part : content) {
        if (!part.is_object())
            continue;
        const auto type = part.value("type", std::string());
        if (type == "text" && part.contains("text") && part["text"].is_string()) {
            if (!turn.text.empty())
                turn.text += "\n";
            turn.text += part["text"].get<std::string>();
        } else if (type == "image_url") {
            // An image part counts even when it carries no usable URL; it then adds no bytes.
            ++turn.images;
            if (part.contains("image_url") && part["image_url"].is_object()) {
                const auto url = part["image_url"].value("url", std::string());
                const auto comma = url.find(',');
                // For "data:image/png;base64,AAAA" the comma is at 21 of 26 characters, so 26 - 21
                // - 1 = 4 are added. A URL without a comma counts in full.
                turn.imageBytes += comma == std::string::npos ? url.size() : url.size() - comma - 1;
            }
        }
    }
    return turn;
}

bool offersTool(const json &request, const std::string &name)
{
    // contains() is false for anything but an object, so a request of another type ends here too.
    if (!request.contains("tools") || !request["tools"].is_array())
        return false;
    for (const auto &tool : request["tools"])
        if (tool.is_object() && tool.contains("function") && tool["function"].is_object()
            && tool["function"].value("name", std::string()) == name)
            return true;
    return false;
}

} // namespace ChatReply
