#pragma once

#include <nlohmann/json.hpp>

#include <string>

// The offline assistant of demo mode. Deterministic: the same request gets the same answer. It
// answers in markdown, and with a tool call when a request plainly asks for one of the client's
// tools (and the request offers that tool), so every tool path of the client can be seen.
class DemoAssistant
{
public:
    using json = nlohmann::ordered_json;

    // POST /openai/v1/chat/completions (chat and quiz requests).
    json chat(const json &request) const;
    // POST /openai/v1/chat/completionsarticle.
    json article(const json &request) const;

    // The display name of a model identifier, or empty when it is not one of the ten.
    static std::string modelName(const std::string &id);
};
