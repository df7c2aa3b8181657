#pragma once

#include <functional>
#include <mutex>
#include <string>

// A string preference whose text is made only when someone needs it: the disk writer (off the UI
// thread) or a read. A session document is stored this way so that an append never serialises
// the conversation on the UI thread. Immutable once made; safe to share between threads.
class LazyString
{
public:
    explicit LazyString(std::function<std::string()> make) : m_make(std::move(make)) { }

    /// The text, made on first call.
    const std::string &text() const
    {
        ensure();
        return m_text;
    }
    /// The text as a JSON string literal (quotes and escapes), as the preference file holds it.
    const std::string &jsonLiteral() const
    {
        ensure();
        return m_literal;
    }

private:
    void ensure() const;

    mutable std::once_flag m_once;
    mutable std::function<std::string()> m_make;
    mutable std::string m_text;
    mutable std::string m_literal;
};
