#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Client;
}

// One POST to the model provider, run on a thread of its own so its answer can be handed on while
// it arrives: the status and headers as soon as they are in, then the body in the pieces the
// provider sends. Ending the call (cancel() or destruction) closes the connection, so a thread
// waiting on a provider that stalls does not outlive it.
class UpstreamCall
{
public:
    struct Request
    {
        std::string origin; // scheme://host:port
        std::string path;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body; // sent as application/json
    };

    explicit UpstreamCall(Request request);
    ~UpstreamCall();
    UpstreamCall(const UpstreamCall &) = delete;
    UpstreamCall &operator=(const UpstreamCall &) = delete;

    // Waits until the status line and headers are in; false when the call ended without them
    // (no HTTP answer: error() says why).
    bool waitForHeaders();
    int status() const;
    std::string contentType() const;

    // Waits up to `wait` for body bytes and takes all that arrived; false once the call has ended
    // and every byte was taken.
    bool take(std::string &bytes, std::chrono::milliseconds wait);
    // Waits for the end of the call and takes the rest of the body.
    std::string takeRest();
    // After the end: whether the body arrived whole (false when the connection broke or timed out).
    bool complete() const;
    std::string error() const;

    void cancel();

private:
    void run(Request request);

    std::unique_ptr<httplib::Client> m_client;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_headersIn = false;
    bool m_ended = false;
    bool m_complete = false;
    bool m_cancelled = false;
    int m_status = 0;
    std::string m_contentType;
    std::string m_body; // arrived, not yet taken
    std::string m_error;
    std::thread m_thread; // last: it starts once everything above exists
};
