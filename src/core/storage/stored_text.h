#pragma once

#include <memory>
#include <string>

class LazyString;

// A stored string value as it was when taken: it stays alive and unchanged after the store moves
// on, so a worker thread may read it while the UI thread keeps writing. A value made on demand
// is made by its first reader, on that reader's thread.
class StoredText
{
public:
    StoredText() = default;
    /// A plain value kept alive by `owner`.
    StoredText(std::shared_ptr<const void> owner, const std::string *text)
        : m_owner(std::move(owner)), m_plain(text) { }
    /// A value made on demand.
    explicit StoredText(std::shared_ptr<const LazyString> lazy);

    bool isNull() const { return !m_plain && !m_lazy; }
    /// The UTF-8 text.
    const std::string &text() const;

private:
    std::shared_ptr<const void> m_owner;
    const std::string *m_plain = nullptr;
    std::shared_ptr<const LazyString> m_lazy;
};
