/*
 * Runs one HTTP POST on a background thread and lets other threads collect the answer. The
 * callbacks in run store status, headers and body bytes under m_mutex and signal m_changed; the
 * waiting methods sleep on that condition until their data or the end of the call arrives. Callers
 * wait for the headers first, then drain the body with take or takeRest.
 */
#include "upstream_call.h"

#include <httplib.h>

#include <iostream>

UpstreamCall::UpstreamCall(Request request) : m_client(std::make_unique<httplib::Client>(request.origin))
{
    m_client->set_connection_timeout(10);
    // A stream may pause while the model thinks; a silent provider still ends the call in time.
    m_client->set_read_timeout(300);
    m_client->set_write_timeout(60);
    m_thread = std::thread([this, request = std::move(request)]() mutable { run(std::move(request)); });
}

// The thread uses this object's members, so it has to be joined before they go; cancelling first
// keeps that join short when the provider is silent.
UpstreamCall::~UpstreamCall()
{
    cancel();
    if (m_thread.joinable())
        m_thread.join();
}

void UpstreamCall::run(Request request)
{
    httplib::Request req;
    req.method = "POST";
    req.path = request.path;
    for (auto &[name, value] : request.headers)
        req.headers.emplace(name, value);
    req.headers.emplace("Content-Type", "application/json");
    req.body = std::move(request.body);
    // Called once the headers are in and before the body; returning false makes send() give up.
    req.response_handler = [this, path = request.path](const httplib::Response &res) {
        // The path names the endpoint only; the key travels in a header and is never written out.
        std::cerr << "bridge: " << path << " -> HTTP " << res.status << std::endl;
        std::lock_guard lock(m_mutex);
        m_status = res.status;
        m_contentType = res.get_header_value("Content-Type");
        m_headersIn = true;
        m_changed.notify_all();
        return !m_cancelled;
    };
    req.content_receiver = [this](const char *data, std::size_t length, uint64_t, uint64_t) {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return false;
        m_body.append(data, length);
        m_changed.notify_all();
        return true;
    };
    const auto result = m_client->send(req);

    std::lock_guard lock(m_mutex);
    m_complete = static_cast<bool>(result);
    // A cancelled call also ends up here, but it was ended on purpose and is not logged. Only the
    // body was moved out of `request`, so its path can still be used.
    if (!result) {
        m_error = httplib::to_string(result.error());
        if (!m_cancelled)
            std::cerr << "bridge: " << (m_headersIn ? "the answer broke off" : "no answer from the provider")
                      << " for " << request.path << " (" << m_error << ")" << std::endl;
    }
    m_ended = true;
    m_changed.notify_all();
}

bool UpstreamCall::waitForHeaders()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_headersIn || m_ended; });
    return m_headersIn;
}

int UpstreamCall::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

std::string UpstreamCall::contentType() const
{
    std::lock_guard lock(m_mutex);
    return m_contentType;
}

// A true result with empty `bytes` means the wait ran out while the call is still going, so
// callers loop until false. Bytes that came in just before the end are still handed out with true;
// the next call returns false.
bool UpstreamCall::take(std::string &bytes, std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, wait, [this] { return !m_body.empty() || m_ended; });
    bytes = std::move(m_body);
    m_body.clear();
    return !(m_ended && bytes.empty());
}

std::string UpstreamCall::takeRest()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_ended; });
    std::string rest = std::move(m_body);
    m_body.clear();
    return rest;
}

bool UpstreamCall::complete() const
{
    std::lock_guard lock(m_mutex);
    return m_ended && m_complete;
}

std::string UpstreamCall::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

// Does nothing when repeated or after the end. The flag is set before stop(), so callbacks that
// still run refuse further data, and stop() is called outside the lock because those callbacks
// need the mutex.
void UpstreamCall::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled || m_ended)
            return;
        m_cancelled = true;
    }
    m_client->stop();
}
