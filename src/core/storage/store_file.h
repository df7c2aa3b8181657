#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// One version of the preference file, held open so that its large values (session documents,
// pictures) can be read from it by offset when they are needed instead of being held in memory.
// The descriptor keeps that version readable after the file has been replaced (our own atomic
// writes, or another program's); a change made to it in place (same file, other bytes) shows as
// a different size, modification time or region hash, and its regions read as stale then.
class StoreFile
{
public:
    /// The file at `path` as it is now; null when it cannot be opened. `expectedSize` >= 0: null
    /// too unless the file has that size (the one just written, not a later one).
    static std::shared_ptr<const StoreFile> open(const QString &path, qint64 expectedSize = -1);
    ~StoreFile();
    StoreFile(const StoreFile &) = delete;
    StoreFile &operator=(const StoreFile &) = delete;

    qint64 size() const { return m_size; }
    /// False when the open file no longer has the size and modification time it had when opened,
    /// or once markChanged() was called.
    bool unchanged() const;
    /// Bytes of a region did not match their hash: the whole file counts as changed from now on.
    void markChanged() const { m_changed = true; }
    /// `length` bytes from `offset` into `out`; false on a short read or an error.
    bool read(quint64 offset, std::string *out, size_t length) const;

private:
    StoreFile() = default;
    int m_fd = -1;
    qint64 m_size = 0;
    qint64 m_mtimeNs = 0;
    mutable std::atomic<bool> m_changed { false };
};

// A hash of a region's bytes, cheap enough to take on every read and write of it (several GB/s);
// bytes may come in pieces of any size.
class RegionHash
{
public:
    void add(std::string_view bytes);
    std::uint64_t value() const;
    static std::uint64_t of(std::string_view bytes);

private:
    std::uint64_t m_state = 0x243F6A8885A308D3ull;
    std::uint64_t m_tail = 0;
    unsigned m_tailBytes = 0;
    std::uint64_t m_length = 0;
};

// A string value of the store as it stands in one version of the file: its JSON literal (quotes
// included, written back as it is) at `offset`, `length` bytes long, whose bytes hash to `hash`.
// Immutable; safe to share between threads.
struct FileRegion
{
    std::shared_ptr<const StoreFile> file;
    quint64 offset = 0;
    quint64 length = 0;
    std::uint64_t hash = 0;

    /// The literal's bytes; nullopt when the file changed under it.
    std::optional<std::string> literal() const;
    /// The decoded text; nullopt when the file changed under it.
    std::optional<std::string> text() const;
};
