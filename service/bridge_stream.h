#pragma once

#include "chat_stream.h"
#include "upstream_call.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// A provider's event stream on its way to the client: its events passed on as they arrive, the
// provider key scrubbed from them, while the answer is put together for the session's history.
class BridgeStream
{
public:
    using json = ChatStream::json;
    using Scrub = std::function<std::string(std::string)>;
    using Completed = std::function<void(const json &message)>;

    // `completed` gets the assembled assistant message once the provider's answer is whole.
    BridgeStream(std::unique_ptr<UpstreamCall> call, Scrub scrub, Completed completed);

    // The next bytes for the client (whole events), waiting up to `wait` for the provider. `ended`
    // turns true with the last of them: "data: [DONE]" after a whole answer, an error event when
    // the provider failed or broke off.
    std::string next(bool &ended, std::chrono::milliseconds wait = std::chrono::milliseconds(100));
    // The client went away: the provider call ends too.
    void cancel() { m_call->cancel(); }

private:
    std::string pass(const std::string &data);
    std::string finish();

    std::unique_ptr<UpstreamCall> m_call;
    Scrub m_scrub;
    Completed m_completed;
    ChatStream::EventReader m_reader;
    ChatStream::Assembler m_assembler;
    bool m_done = false;   // the provider said [DONE]
    bool m_failed = false; // an error event went out
};
