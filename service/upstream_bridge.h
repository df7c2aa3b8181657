#pragma once

#include "bridge_stream.h"
#include "service_config.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Bridge mode: hands chat, article and image requests to an OpenAI-compatible provider. The client
// sends only its newest message, so the bridge keeps each chat session's recent turns (bounded) and
// sends them along. The provider key goes only into the Authorization header: it is never logged
// and is scrubbed from anything passed back to the client.
class UpstreamBridge
{
public:
    using json = nlohmann::ordered_json;
    struct Answer
    {
        int status = 200;
        json body;
    };

    explicit UpstreamBridge(ServiceConfig config);

    Answer chat(const json &request);
    Answer article(const json &request);

    // A chat or article request that asks for a stream: the provider is asked for one. `stream` is
    // set when the provider streams; otherwise `whole` is the answer (an error, or a provider that
    // answered one JSON document), exactly as chat() and article() give it.
    struct StreamStart
    {
        Answer whole;
        std::shared_ptr<BridgeStream> stream;
    };
    StreamStart chatStream(const json &request);
    StreamStart articleStream(const json &request);
    Answer images(const std::string &prompt, const std::string &style, const std::string &resolution, int count);

    // The turns kept for a session (for tests).
    std::deque<json> history(const std::string &session) const;

private:
    Answer complete(const json &request, bool withHistory);
    StreamStart stream(const json &request, bool withHistory);
    // What the provider is asked; none when the request cannot be forwarded (`refusal` says why).
    std::optional<json> upstreamRequest(const json &request, bool withHistory, Answer &refusal) const;
    // The provider's whole answer as the client gets it (status 0: there was no HTTP answer).
    Answer wholeAnswer(Answer answer, const json &request, bool withHistory);
    // Keeps the user's turn and the assistant's message in the request's session.
    void rememberExchange(const json &request, const json &message);
    static std::string sessionOf(const json &request);
    // POSTs JSON to the provider; status 0 when there was no HTTP answer.
    Answer post(const std::string &path, const json &body) const;
    std::string apiPath(const std::string &tail) const;
    std::string scrub(std::string text) const;
    void remember(const std::string &session, json userTurn, json assistantTurn);

    ServiceConfig m_config;
    std::string m_origin; // scheme://host:port
    std::string m_prefix; // path before /v1, without a trailing slash
    mutable std::mutex m_mutex;
    std::map<std::string, std::deque<json>> m_history;
    std::list<std::string> m_recent; // session ids, most recent first
};
