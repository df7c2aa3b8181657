#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// A string preference whose text is made only when someone needs it: the disk writer (off the UI
// thread) or a read. A session document is stored this way so that an append never serialises
// the conversation on the UI thread. Immutable once made; safe to share between threads.
//
// A value read from the preference file is one too: it keeps its literal, a slice of the file's
// bytes, written back as it is, and decodes the text only when it is read.
class LazyString
{
public:
    explicit LazyString(std::function<std::string()> make) : m_make(std::move(make)) { }
    /// A value whose JSON string literal is `literal`, a slice of the bytes `source` keeps alive
    /// (checked and in the form the writer gives: quotes included).
    LazyString(std::shared_ptr<const void> source, std::string_view literal)
        : m_source(std::move(source)), m_sourceLiteral(literal) { }

    /// The text, made on first call.
    const std::string &text() const;
    /// The text as a JSON string literal (quotes and escapes), as the preference file holds it.
    std::string_view jsonLiteral() const;

private:
    void ensure() const;

    mutable std::once_flag m_once;
    mutable std::function<std::string()> m_make;
    mutable std::string m_text;
    mutable std::string m_literal;
    std::shared_ptr<const void> m_source;
    std::string_view m_sourceLiteral;
};
