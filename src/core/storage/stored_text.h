#pragma once

#include <memory>
#include <string>

class LazyString;
struct FileRegion;

// A stored string value as it was when taken: it stays alive and unchanged after the store moves
// on, so a worker thread may read it while the UI thread keeps writing. A value made on demand
// is made by its first reader, on that reader's thread; a value in the file is read from the file
// by its first reader and kept by this object (and its copies made after) until they go.
class StoredText
{
public:
    StoredText() = default;
    /// A plain value kept alive by `owner`.
    StoredText(std::shared_ptr<const void> owner, const std::string *text)
        : m_owner(std::move(owner)), m_plain(text) { }
    /// A value made on demand.
    explicit StoredText(std::shared_ptr<const LazyString> lazy);
    /// A value read from the file when first needed.
    explicit StoredText(std::shared_ptr<const FileRegion> region);

    bool isNull() const { return !m_plain && !m_lazy && !m_region; }
    /// The UTF-8 text; empty when it had to be read from a file that another program has changed
    /// since (readFailed() tells).
    const std::string &text() const;
    /// True once text() found its file changed under it: the store must be read again
    /// (PreferenceStore::reloadChangedFile()) and the value taken anew.
    bool readFailed() const { return m_failed; }

private:
    std::shared_ptr<const void> m_owner;
    const std::string *m_plain = nullptr;
    std::shared_ptr<const LazyString> m_lazy;
    std::shared_ptr<const FileRegion> m_region;
    mutable std::shared_ptr<const std::string> m_read;
    mutable bool m_failed = false;
};
