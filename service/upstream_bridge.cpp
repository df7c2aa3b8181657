/*
 * Turns a client's chat, article or image request into a POST to the model provider, and the
 * answer into the reply the client expects. Chats and articles share one path: upstreamRequest
 * builds the body, then complete posts it and waits, or stream starts an UpstreamCall and hands
 * its pieces on; wholeAnswer shapes an answer that came as one document. Only chats read and
 * extend the session history, which a mutex guards.
 */
#include "upstream_bridge.h"

#include "chat_reply.h"
#include "chat_stream.h"

#include <httplib.h>

#include <algorithm>
#include <iostream>

namespace {
const char *kSystemPrompt =
    "You are the assistant inside Quillmate, a desktop chat app. Answer in markdown. When the user asks "
    "for a picture, an article, a quiz, news, the weather, help with the app's features, or a different "
    "model, call the matching tool instead of answering in text.";
// Counted in bytes, since clip compares it with size(); it bounds remembered turns, not the newest
// message on its way out.
const std::size_t kMaxTurnChars = 8000;

// Shortens a turn for the history without splitting a UTF-8 character: json::dump() throws on
// invalid UTF-8, and the kept turn is dumped again with the session's next request. The marker
// adds 6 bytes on top of the limit.
std::string clip(const std::string &text)
{
    if (text.size() <= kMaxTurnChars)
        return text;
    auto cut = text.substr(0, kMaxTurnChars);
    // Continuation bytes go first, then their lead byte: a cut after E2 82 of the three-byte E2 82
    // AC drops 82 here and E2 below. A multi-byte character ending exactly at the limit is dropped
    // too.
    while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80)
        cut.pop_back();
    if (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0x80))
        cut.pop_back();
    return cut + " [...]";
}

// The client's content array, made as plain as the provider allows: a lone text part becomes a
// string (some local servers accept nothing else); image parts are kept as they are.
UpstreamBridge::json upstreamContent(const UpstreamBridge::json &message)
{
    if (!message.contains("content"))
        return "";
    const auto &content = message["content"];
    if (!content.is_array())
        return content;
    bool onlyText = true;
    for (const auto &part : content)
        if (!part.is_object() || part.value("type", std::string()) != "text")
            onlyText = false;
    if (!onlyText)
        return content;
    std::string text;
    for (const auto &part : content)
        text += (text.empty() ? "" : "\n") + part.value("text", std::string());
    return text;
}

UpstreamBridge::json failure(const std::string &message)
{
    return ChatReply::error(message, "upstream_error", "upstream_unavailable");
}
} // namespace

UpstreamBridge::UpstreamBridge(ServiceConfig config) : m_config(std::move(config))
{
    const std::string &url = m_config.upstreamUrl;
    const auto scheme = url.find("://");
    const auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    m_origin = slash == std::string::npos ? url : url.substr(0, slash);
    m_prefix = slash == std::string::npos ? std::string() : url.substr(slash);
    while (!m_prefix.empty() && m_prefix.back() == '/')
        m_prefix.pop_back();
}

// The tail brings its own leading slash. "/chat/completions" becomes "/v1/chat/completions" with
// an empty prefix or with "/v1", and "/proxy/v1/chat/completions" with "/proxy".
std::string UpstreamBridge::apiPath(const std::string &tail) const
{
    // Accept both "https://host" and "https://host/v1" as the provider address.
    const bool hasVersion = m_prefix.size() >= 3 && m_prefix.compare(m_prefix.size() - 3, 3, "/v1") == 0;
    return m_prefix + (hasVersion ? "" : "/v1") + tail;
}

std::string UpstreamBridge::scrub(std::string text) const
{
    const std::string &key = m_config.upstreamKey;
    // An empty string is found at any position, so without this return the loop below would not
    // end.
    if (key.empty())
        return text;
    for (auto pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos))
        text.replace(pos, key.size(), "[redacted]");
    return text;
}

// Blocks until the whole answer is in. An HTTP error still counts as an answer and keeps its
// status and body; only a failed transfer gives status 0.
UpstreamBridge::Answer UpstreamBridge::post(const std::string &path, const json &body) const
{
    httplib::Client client(m_origin);
    client.set_connection_timeout(10);
    client.set_read_timeout(300);
    client.set_write_timeout(60);
    httplib::Headers headers;
    if (!m_config.upstreamKey.empty())
        headers.emplace("Authorization", "Bearer " + m_config.upstreamKey);
    auto result = client.Post(path, headers, body.dump(), "application/json");
    if (!result) {
        std::cerr << "bridge: no answer from the provider for " << path << " ("
                  << httplib::to_string(result.error()) << ")" << std::endl;
        return {0, {}};
    }
    std::cerr << "bridge: " << path << " -> HTTP " << result->status << std::endl;
    Answer answer {result->status, {}};
    // Scrubbed as raw text, so no field has to be visited on its own. With exceptions off, invalid
    // JSON gives a discarded value, which the callers turn into a 502.
    answer.body = json::parse(scrub(result->body), nullptr, false);
    return answer;
}

UpstreamBridge::Answer UpstreamBridge::chat(const json &request)
{
    return complete(request, true);
}

UpstreamBridge::Answer UpstreamBridge::article(const json &request)
{
    return complete(request, false);
}

std::string UpstreamBridge::sessionOf(const json &request)
{
    return request.contains("chatsession") && request["chatsession"].is_string()
        ? request["chatsession"].get<std::string>()
        : std::string();
}

// Orders the conversation as system prompt, kept turns, newest user message. Only the last user
// message is taken from the client's list; earlier ones come from the history and could otherwise
// appear twice. The request must already hold "messages", since a const operator[] does not create
// a missing key.
std::optional<UpstreamBridge::json> UpstreamBridge::upstreamRequest(const json &request, bool withHistory,
                                                                    Answer &refusal) const
{
    const std::string clientModel = request.value("model", std::string());
    const std::string session = sessionOf(request);

    json messages = json::array();
    messages.push_back({{"role", "system"}, {"content", kSystemPrompt}});
    if (withHistory && !session.empty())
        for (const auto &turn : history(session))
            messages.push_back(turn);
    json newest;
    for (const auto &m : request["messages"])
        if (m.is_object() && m.value("role", std::string()) == "user")
            newest = m;
    if (newest.is_null()) {
        refusal = {400, ChatReply::error("The request has no user message.", "invalid_request_error", "bad_request")};
        return std::nullopt;
    }
    messages.push_back({{"role", "user"}, {"content", upstreamContent(newest)}});

    json body {{"model", m_config.upstreamModel(clientModel)}, {"messages", messages}};
    if (request.contains("tools") && request["tools"].is_array() && !request["tools"].empty()) {
        body["tools"] = request["tools"];
        body["tool_choice"] = request.value("tool_choice", std::string("auto"));
    }
    return body;
}

UpstreamBridge::Answer UpstreamBridge::complete(const json &request, bool withHistory)
{
    Answer refusal;
    const auto body = upstreamRequest(request, withHistory, refusal);
    if (!body)
        return refusal;
    return wholeAnswer(post(apiPath("/chat/completions"), *body), request, withHistory);
}

// Checks for no HTTP answer, no JSON object, a reported error and a status other than 200, in that
// order. The provider's own error keeps its status, so 429 stays 429, but an error sent under HTTP
// 200 becomes 502 so that the status shows the failure.
UpstreamBridge::Answer UpstreamBridge::wholeAnswer(Answer answer, const json &request, bool withHistory)
{
    if (answer.status == 0)
        return {502, failure("The model provider could not be reached.")};
    if (answer.body.is_discarded() || !answer.body.is_object())
        return {502, failure("The model provider answered with HTTP " + std::to_string(answer.status)
                             + " and no JSON.")};
    if (answer.body.contains("error") && !answer.body["error"].is_null())
        return {answer.status == 200 ? 502 : answer.status, {{"error", answer.body["error"]}}};
    if (answer.status != 200)
        return {502, failure("The model provider answered with HTTP " + std::to_string(answer.status) + ".")};

    // The client parses "arguments" as JSON text; some providers send an object instead.
    json *message = nullptr;
    // Points into answer.body, so the rewrite below changes both the reply and what is remembered:
    // an arguments object {"city":"Oslo"} becomes a string holding that text.
    if (answer.body.contains("choices") && answer.body["choices"].is_array() && !answer.body["choices"].empty()
        && answer.body["choices"][0].is_object() && answer.body["choices"][0].contains("message"))
        message = &answer.body["choices"][0]["message"];
    if (message && message->is_object() && message->contains("tool_calls") && (*message)["tool_calls"].is_array())
        for (auto &call : (*message)["tool_calls"])
            if (call.is_object() && call.contains("function") && call["function"].is_object()
                && call["function"].contains("arguments") && !call["function"]["arguments"].is_string())
                call["function"]["arguments"] = call["function"]["arguments"].dump();

    // Must follow the rewrite: rememberExchange reads the arguments with a string default, and
    // json::value() throws when the stored value has another type.
    if (withHistory && message && message->is_object())
        rememberExchange(request, *message);
    return {200, answer.body};
}

// Stores both turns as plain text. An image leaves only a note, and a reply without text is
// recorded by its tool calls, as in [called the tool weather with {"city":"Oslo"}]. Without a
// session id nothing is kept.
void UpstreamBridge::rememberExchange(const json &request, const json &message)
{
    const std::string session = sessionOf(request);
    if (session.empty())
        return;
    const auto turn = ChatReply::lastUserTurn(request);
    std::string userText = turn.text;
    if (turn.images > 0)
        userText += "\n[the user attached an image]";
    std::string replyText;
    if (message.contains("content") && message["content"].is_string())
        replyText = message["content"].get<std::string>();
    if (replyText.empty() && message.contains("tool_calls") && message["tool_calls"].is_array())
        for (const auto &call : message["tool_calls"])
            if (call.is_object() && call.contains("function") && call["function"].is_object())
                replyText += "[called the tool " + call["function"].value("name", std::string()) + " with "
                             + call["function"].value("arguments", std::string()) + "]\n";
    remember(session, {{"role", "user"}, {"content", clip(userText)}},
             {{"role", "assistant"}, {"content", clip(replyText)}});
}

UpstreamBridge::StreamStart UpstreamBridge::chatStream(const json &request)
{
    return stream(request, true);
}

UpstreamBridge::StreamStart UpstreamBridge::articleStream(const json &request)
{
    return stream(request, false);
}

// Waits only for the headers, because status and content type decide the route: a 200 with the
// stream type becomes a BridgeStream that takes over the call, while anything else is read to its
// end and shaped as in complete.
UpstreamBridge::StreamStart UpstreamBridge::stream(const json &request, bool withHistory)
{
    Answer refusal;
    auto body = upstreamRequest(request, withHistory, refusal);
    if (!body)
        return {refusal, nullptr};
    (*body)["stream"] = true;
    UpstreamCall::Request call {m_origin, apiPath("/chat/completions"), {}, body->dump()};
    if (!m_config.upstreamKey.empty())
        call.headers.emplace_back("Authorization", "Bearer " + m_config.upstreamKey);
    auto upstream = std::make_unique<UpstreamCall>(std::move(call));
    if (!upstream->waitForHeaders())
        return {wholeAnswer({0, {}}, request, withHistory), nullptr};

    const auto contentType = upstream->contentType();
    if (upstream->status() == 200 && contentType.rfind(ChatStream::kContentType, 0) == 0) {
        // Copies the request, because the stream goes on after this call returns. It also holds
        // `this`, so the bridge must live as long as the streams it hands out.
        auto remember = [this, request, withHistory](const json &message) {
            if (withHistory)
                rememberExchange(request, message);
        };
        return {{}, std::make_shared<BridgeStream>(std::move(upstream),
                                                   [this](std::string text) { return scrub(std::move(text)); },
                                                   std::move(remember))};
    }
    // A provider that ignores "stream" (or answers an error) sends one JSON document: pass it on whole.
    const auto whole = upstream->takeRest();
    // takeRest has waited for the end, so complete() is final here. An answer that broke off is
    // treated as status 0 instead of being parsed half.
    Answer answer {upstream->complete() ? upstream->status() : 0, {}};
    if (answer.status != 0)
        answer.body = json::parse(scrub(whole), nullptr, false);
    return {wholeAnswer(std::move(answer), request, withHistory), nullptr};
}

// Adds one exchange and applies both limits under a single lock, so m_history and m_recent keep
// naming the same sessions. With historyMessages at 4, a third exchange makes six turns and the
// oldest two go.
void UpstreamBridge::remember(const std::string &session, json userTurn, json assistantTurn)
{
    std::lock_guard lock(m_mutex);
    auto &turns = m_history[session];
    turns.push_back(std::move(userTurn));
    turns.push_back(std::move(assistantTurn));
    while (turns.size() > m_config.historyMessages)
        turns.pop_front();
    // Moving the session to the front makes it the last to be evicted. The erase may hit this very
    // session when the limit is 0, so `turns` must not be used after it.
    m_recent.remove(session);
    m_recent.push_front(session);
    while (m_recent.size() > m_config.historySessions) {
        m_history.erase(m_recent.back());
        m_recent.pop_back();
    }
}

// Returns a copy, so the caller can walk the turns without the lock while another thread adds
// more.
std::deque<UpstreamBridge::json> UpstreamBridge::history(const std::string &session) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_history.find(session);
    return it == m_history.end() ? std::deque<json>() : it->second;
}

// Reports failures as a status and message pair, unlike the chat error form. A style is folded
// into the prompt: "a fox" with "watercolor" is sent as "a fox (watercolor style)".
UpstreamBridge::Answer UpstreamBridge::images(const std::string &prompt, const std::string &style,
                                              const std::string &resolution, int count)
{
    json body {{"prompt", style.empty() ? prompt : prompt + " (" + style + " style)"},
               {"n", count},
               {"size", resolution},
               {"response_format", "b64_json"}};
    if (auto it = m_config.modelMap.find("dall-e"); it != m_config.modelMap.end())
        body["model"] = it->second;
    Answer answer = post(apiPath("/images/generations"), body);
    auto fail = [](const std::string &message) {
        return Answer {502, {{"status", "error"}, {"message", message}}};
    };
    if (answer.status == 0)
        return fail("The image provider could not be reached.");
    if (answer.status != 200 || !answer.body.is_object())
        return fail("The image provider answered with HTTP " + std::to_string(answer.status) + ".");
    json images = json::array();
    // Items without base64 text are skipped, so fewer pictures than asked for still count as
    // success.
    if (answer.body.contains("data") && answer.body["data"].is_array())
        for (const auto &item : answer.body["data"])
            if (item.is_object() && item.contains("b64_json") && item["b64_json"].is_string())
                images.push_back(item["b64_json"]);
    if (images.empty())
        return fail("The image provider sent no pictures.");
    return {200, {{"status", "success"}, {"images", images}}};
}
