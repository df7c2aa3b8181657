#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>

// httplib's server with a deadline on what each client sends. httplib's own read timeout counts
// from one received byte to the next, so a client that trickles its request a byte every few
// seconds never trips it and holds its worker and connection for as long as it likes. Here a
// request's head must be whole within `head` of its first byte (which must come within the
// keep-alive time of the connection opening or of the last answer), and its body within
// `bodyBase` plus a second per `bodyBytesPerSecond` bytes from the end of the head; a connection
// that misses its deadline is closed. The deadline bounds reads only: an answer (a stream may
// take minutes) is written without one.
class DeadlineServer : public httplib::Server
{
public:
    struct Limits
    {
        std::chrono::milliseconds head {10000};
        std::chrono::milliseconds bodyBase {30000};
        std::size_t bodyBytesPerSecond = 256 * 1024;
    };

    explicit DeadlineServer(Limits limits);

    /// After binding: lets the kernel hold as many connections not yet accepted as it allows.
    void widenBacklog();

    /// Connections closed so far because their request did not arrive in time.
    int slowConnectionsClosed() const { return m_closed; }

private:
    bool process_and_close_socket(socket_t sock) override;
    // Until the client sends, at most the keep-alive time; false when it did not, or on stop.
    bool waitForRequest(socket_t sock) const;

    const Limits m_limits;
    std::atomic<int> m_closed = 0;
};
