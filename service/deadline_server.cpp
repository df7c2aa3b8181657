#include "deadline_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <optional>

namespace {
using Clock = std::chrono::steady_clock;

// A connection's socket as httplib reads and writes it, with a deadline on reads.
class DeadlineStream final : public httplib::Stream
{
public:
    DeadlineStream(socket_t socket, std::chrono::milliseconds readTimeout, std::chrono::milliseconds writeTimeout)
        : m_socket(socket),
          m_readTimeout(readTimeout),
          m_writeTimeout(writeTimeout)
    {
    }

    void setDeadline(std::optional<Clock::time_point> deadline) { m_deadline = deadline; }
    // Bytes already read from the socket and not yet taken (a next request sent along with one).
    bool hasBuffered() const { return m_next < m_end; }
    bool missedDeadline() const { return m_missed; }

    bool is_readable() const override { return m_next < m_end || waitReadable(); }

    bool is_writable() const override
    {
        pollfd fd {m_socket, POLLOUT, 0};
        return pollOnce(fd, m_writeTimeout) > 0 && !(fd.revents & (POLLERR | POLLHUP | POLLNVAL));
    }

    ssize_t read(char *ptr, size_t size) override
    {
        // httplib reads a head a byte at a time: a buffer saves a system call per byte.
        if (m_next == m_end) {
            if (!waitReadable())
                return -1;
            ssize_t n;
            do {
                n = ::recv(m_socket, m_buffer, sizeof m_buffer, 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0)
                return n;
            m_next = 0;
            m_end = static_cast<std::size_t>(n);
        }
        const std::size_t count = std::min(size, m_end - m_next);
        std::copy(m_buffer + m_next, m_buffer + m_next + count, ptr);
        m_next += count;
        return static_cast<ssize_t>(count);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        ssize_t n;
        do {
            n = ::send(m_socket, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage address {};
        socklen_t length = sizeof address;
        if (::getpeername(m_socket, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            describe(address, ip, port);
    }

    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage address {};
        socklen_t length = sizeof address;
        if (::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            describe(address, ip, port);
    }

    socket_t socket() const override { return m_socket; }

private:
    static int pollOnce(pollfd &fd, std::chrono::milliseconds timeout)
    {
        int ready;
        do {
            ready = ::poll(&fd, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 0)));
        } while (ready < 0 && errno == EINTR);
        return ready;
    }

    // Waits for bytes for at most the read timeout, and never past the deadline.
    bool waitReadable() const
    {
        if (m_missed)
            return false;
        auto timeout = m_readTimeout;
        if (m_deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_deadline - Clock::now());
            if (left.count() <= 0) {
                m_missed = true;
                return false;
            }
            timeout = std::min(timeout, left);
        }
        pollfd fd {m_socket, POLLIN, 0};
        if (pollOnce(fd, timeout) > 0)
            return true;
        if (m_deadline && Clock::now() >= *m_deadline)
            m_missed = true;
        return false;
    }

    static void describe(const sockaddr_storage &address, std::string &ip, int &port)
    {
        char text[INET6_ADDRSTRLEN] = {};
        if (address.ss_family == AF_INET) {
            const auto &v4 = reinterpret_cast<const sockaddr_in &>(address);
            inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
            port = ntohs(v4.sin_port);
        } else if (address.ss_family == AF_INET6) {
            const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(address);
            inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
            port = ntohs(v6.sin6_port);
        }
        ip = text;
    }

    const socket_t m_socket;
    const std::chrono::milliseconds m_readTimeout;
    const std::chrono::milliseconds m_writeTimeout;
    std::optional<Clock::time_point> m_deadline;
    mutable bool m_missed = false;
    char m_buffer[4096];
    std::size_t m_next = 0;
    std::size_t m_end = 0;
};

std::chrono::milliseconds duration(time_t seconds, time_t microseconds)
{
    return std::chrono::seconds(seconds) + std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::microseconds(microseconds));
}
} // namespace

DeadlineServer::DeadlineServer(Limits limits)
    : m_limits(limits)
{
}

bool DeadlineServer::process_and_close_socket(socket_t sock)
{
    DeadlineStream stream(sock, duration(read_timeout_sec_, read_timeout_usec_),
                          duration(write_timeout_sec_, write_timeout_usec_));
    const auto bodyDue = [this, &stream](const httplib::Request &req) {
        std::size_t bytes = 0;
        if (req.has_header("Transfer-Encoding"))
            bytes = payload_max_length_;
        else if (req.has_header("Content-Length"))
            bytes = std::min<std::size_t>(std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10),
                                          payload_max_length_);
        if (bytes == 0) {
            stream.setDeadline(std::nullopt);
            return;
        }
        const auto perSecond = std::max<std::size_t>(m_limits.bodyBytesPerSecond, 1);
        stream.setDeadline(Clock::now() + m_limits.bodyBase + std::chrono::seconds(bytes / perSecond));
    };

    // As httplib serves a connection: requests one after another while the client keeps it open
    // and sends the next within the keep-alive time, up to the most it allows per connection.
    // One stream serves them all, so a request sent along with the one before is not lost.
    bool served = false;
    for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
        if (!stream.hasBuffered() && !waitForRequest(sock))
            break;
        stream.setDeadline(Clock::now() + m_limits.head);
        bool closed = false;
        served = process_request(stream, left == 1, closed, bodyDue);
        if (stream.missedDeadline()) {
            ++m_closed;
            std::cerr << "connection closed: the request did not arrive in time" << std::endl;
            break;
        }
        if (!served || closed)
            break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}

void DeadlineServer::widenBacklog()
{
    // httplib listens with a backlog of 5: a burst of connections beyond what it has accepted yet
    // has its handshakes dropped, and each such client waits a second or more to retry. Calling
    // listen() again on the socket only changes its backlog.
    if (svr_sock_ != INVALID_SOCKET)
        ::listen(svr_sock_, SOMAXCONN);
}

bool DeadlineServer::waitForRequest(socket_t sock) const
{
    // In short steps, so that a stopping server does not wait out the keep-alive time.
    constexpr std::chrono::milliseconds step(50);
    const auto until = Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    while (svr_sock_ != INVALID_SOCKET) {
        pollfd fd {sock, POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(step.count()));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
        if (Clock::now() >= until)
            return false;
    }
    return false;
}
