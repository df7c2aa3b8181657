#pragma once

#include <nlohmann/json.hpp>

#include <string>

// The chat completion shapes the client reads, and what it sends.
namespace ChatReply {
using json = nlohmann::ordered_json;

json content(const std::string &model, const std::string &text);
// One tool call whose "arguments" is the compact JSON text of `arguments`.
json toolCall(const std::string &model, const std::string &name, const json &arguments);
// Content and tool calls together (the article answer carries both).
json contentWithToolCalls(const std::string &model, const std::string &text, const json &toolCalls);
json toolCallEntry(const std::string &name, const json &arguments);
// {"error": {"message", "type", "code"}}, the OpenAI error shape.
json error(const std::string &message, const std::string &type, const std::string &code);

// The text parts of the last user message, joined; image parts counted.
struct UserTurn
{
    std::string text;
    int images = 0;
    std::size_t imageBytes = 0; // base64 characters after the data: prefix
};
UserTurn lastUserTurn(const json &request);
// Whether the request offers a tool with this name.
bool offersTool(const json &request, const std::string &name);
} // namespace ChatReply
