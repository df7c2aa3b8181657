#include "login_states.h"

#include "secure_random.h"

#include <algorithm>

LoginStates::LoginStates(std::chrono::seconds lifetime, std::size_t capacity)
    : m_lifetime(lifetime),
      m_capacity(std::max<std::size_t>(capacity, 1))
{
}

std::string LoginStates::issue(Clock::time_point now)
{
    std::string state = SecureRandom::hex(32);
    std::lock_guard lock(m_mutex);
    forgetOld(now);
    // Anyone can ask for states: past the capacity the oldest goes, so memory stays bounded.
    while (m_states.size() >= m_capacity) {
        auto oldest = std::min_element(m_states.begin(), m_states.end(), [](const auto &a, const auto &b) {
            return a.second.issued < b.second.issued;
        });
        m_states.erase(oldest);
    }
    m_states[state] = Entry {now, false};
    return state;
}

LoginStates::Outcome LoginStates::redeem(const std::string &state, const std::string &cookie, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    forgetOld(now);
    auto it = m_states.find(state);
    if (state.empty() || it == m_states.end())
        return Outcome::Unknown;
    if (it->second.used)
        return Outcome::Used;
    it->second.used = true;
    if (now - it->second.issued > m_lifetime)
        return Outcome::Expired;
    if (!SecureRandom::equalConstantTime(state, cookie))
        return Outcome::Mismatch;
    return Outcome::Valid;
}

void LoginStates::forgetOld(Clock::time_point now)
{
    // Kept for a second lifetime after they expire, to say "expired" or "used" rather than "unknown".
    for (auto it = m_states.begin(); it != m_states.end();) {
        if (now - it->second.issued > 2 * m_lifetime)
            it = m_states.erase(it);
        else
            ++it;
    }
}
