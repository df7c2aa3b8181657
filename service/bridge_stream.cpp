#include "bridge_stream.h"

#include "chat_reply.h"

BridgeStream::BridgeStream(std::unique_ptr<UpstreamCall> call, Scrub scrub, Completed completed)
    : m_call(std::move(call)), m_scrub(std::move(scrub)), m_completed(std::move(completed))
{
}

std::string BridgeStream::next(bool &ended, std::chrono::milliseconds wait)
{
    ended = false;
    std::string bytes;
    const bool more = m_call->take(bytes, wait);
    std::string out;
    for (const auto &data : m_reader.feed(bytes))
        out += pass(data);
    if (!more)
        for (const auto &data : m_reader.finish())
            out += pass(data);
    if (m_done || m_failed || !more) {
        ended = true;
        out += finish();
    }
    return out;
}

std::string BridgeStream::pass(const std::string &data)
{
    if (m_done || m_failed)
        return {};
    if (data == "[DONE]") {
        m_done = true;
        return {};
    }
    std::string scrubbed = m_scrub(data);
    const auto event = json::parse(scrubbed, nullptr, false);
    if (!event.is_object())
        return {}; // nothing a client could read
    if (event.contains("error") && !event["error"].is_null()) {
        m_failed = true;
        return ChatStream::event({{"error", event["error"]}});
    }
    m_assembler.add(event);
    // Passed on as the provider wrote it: members the service does not know (and numbers JSON
    // libraries would round) arrive unchanged.
    // (Data that came on several lines goes on as several "data:" lines.)
    std::string lines;
    for (char c : scrubbed)
        lines += c == '\n' ? std::string("\ndata: ") : std::string(1, c);
    return "data: " + lines + "\n\n";
}

std::string BridgeStream::finish()
{
    if (m_failed) {
        m_call->cancel();
        return {};
    }
    // Some providers end the stream after the finish reason without [DONE]; a stream with neither
    // broke off.
    if (!m_done && m_assembler.finishReason().empty()) {
        m_call->cancel();
        m_failed = true;
        return ChatStream::event(ChatReply::error("The model provider's answer broke off.", "upstream_error",
                                                  "upstream_unavailable"));
    }
    m_call->cancel();
    m_completed(m_assembler.message());
    return ChatStream::kDoneEvent;
}
