#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

// The `state` values the GitHub log-in hands out. Each is random, goes to the browser twice (in
// the authorisation address and in an HttpOnly cookie), and is good for one callback within its
// lifetime: a callback counts only when it carries the state and the same cookie, so a code
// obtained in someone else's browser cannot sign this one in.
class LoginStates
{
public:
    using Clock = std::chrono::steady_clock;

    enum class Outcome
    {
        Valid,
        Unknown,  // never handed out (or forgotten long ago)
        Used,     // already redeemed once
        Expired,  // handed out longer ago than the lifetime
        Mismatch, // the browser's cookie does not carry it
    };

    explicit LoginStates(std::chrono::seconds lifetime = std::chrono::minutes(10), std::size_t capacity = 10000);

    /// A new state, valid until now + lifetime.
    std::string issue(Clock::time_point now = Clock::now());
    /// Redeems `state` against the browser's `cookie`. Any outcome but Unknown uses the state up.
    Outcome redeem(const std::string &state, const std::string &cookie, Clock::time_point now = Clock::now());

    std::chrono::seconds lifetime() const { return m_lifetime; }

private:
    struct Entry
    {
        Clock::time_point issued;
        bool used = false;
    };
    void forgetOld(Clock::time_point now);

    const std::chrono::seconds m_lifetime;
    const std::size_t m_capacity;
    std::mutex m_mutex;
    std::map<std::string, Entry> m_states;
};
