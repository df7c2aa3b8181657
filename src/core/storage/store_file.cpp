/*
 * Reads pieces of an open file and checks that they are still the bytes that were hashed earlier.
 * StoreFile notes size and modification time at opening, and unchanged() compares them with the
 * present ones. FileRegion::literal() asks that first, then reads the region and compares its
 * hash; a failed read or a mismatch is reported to the file through markChanged().
 * FileRegion::text() decodes the JSON string on top of literal(), by a quick path first and the
 * full parser second.
 */
#include "store_file.h"

#include <QFile>
#include <QtEndian>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
qint64 mtimeNs(const struct stat &st)
{
    // Nanoseconds are kept so that a rewrite of equal size within the same second can still show.
    return qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec);
}
} // namespace

std::shared_ptr<const StoreFile> StoreFile::open(const QString &path, qint64 expectedSize)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // The object takes the descriptor before the checks, so the early return below closes it
    // through the destructor. A negative expectedSize skips the size check.
    std::shared_ptr<StoreFile> file(new StoreFile);
    file->m_fd = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (expectedSize >= 0 && qint64(st.st_size) != expectedSize))
        return nullptr;
    file->m_size = qint64(st.st_size);
    file->m_mtimeNs = mtimeNs(st);
    return file;
}

StoreFile::~StoreFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool StoreFile::unchanged() const
{
    if (m_changed)
        return false;
    struct stat st {};
    // Asks the descriptor, not the path: another file renamed over the path does not count as a
    // change, and the opened one stays readable.
    return ::fstat(m_fd, &st) == 0 && qint64(st.st_size) == m_size && mtimeNs(st) == m_mtimeNs;
}

bool StoreFile::read(quint64 offset, std::string *out, size_t length) const
{
    out->resize(length);
    size_t done = 0;
    while (done < length) {
        // pread() leaves the file position alone, so reads through the shared descriptor do not
        // disturb each other. It may return less than asked: after 6 of 10 bytes the next round
        // asks for 4 at offset + 6.
        const ssize_t n = ::pread(m_fd, out->data() + done, length - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before `length` bytes; `out` then holds partial data and must
        // not be used.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

namespace {
constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

inline std::uint64_t mix(std::uint64_t state, std::uint64_t word)
{
    // Multiplying carries a bit's influence only upwards; the shift then brings the high half down
    // into the low one.
    state = (state ^ word) * kMultiplier;
    return state ^ (state >> 32);
}
} // namespace

// The hash does not depend on how the bytes are split over calls, because an incomplete word waits
// in m_tail. After "abc", adding "defghij" completes the word with "defgh", mixes it and leaves
// "ij" waiting.
void RegionHash::add(std::string_view bytes)
{
    const char *p = bytes.data();
    size_t n = bytes.size();
    m_length += n;
    while (m_tailBytes != 0 && n != 0) {
        m_tail |= std::uint64_t(std::uint8_t(*p)) << (8 * m_tailBytes);
        ++p;
        --n;
        if (++m_tailBytes == 8) {
            m_state = mix(m_state, m_tail);
            m_tail = 0;
            m_tailBytes = 0;
        }
    }
    while (n >= 8) {
        // Little-endian on every machine, to match the order in which m_tail is filled byte by
        // byte.
        m_state = mix(m_state, qFromLittleEndian<quint64>(p));
        p += 8;
        n -= 8;
    }
    // At most 7 bytes are left and the tail is empty if there are any, so it cannot fill up here.
    while (n != 0) {
        m_tail |= std::uint64_t(std::uint8_t(*p)) << (8 * m_tailBytes++);
        ++p;
        --n;
    }
}

std::uint64_t RegionHash::value() const
{
    std::uint64_t h = m_tailBytes != 0 ? mix(m_state, m_tail) : m_state;
    // The length separates inputs that differ only in trailing zero bytes: "a" and "a\0" leave the
    // same tail word.
    h ^= m_length;
    // Spread every input bit over the result.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

std::uint64_t RegionHash::of(std::string_view bytes)
{
    RegionHash hash;
    hash.add(bytes);
    return hash.value();
}

std::optional<std::string> FileRegion::literal() const
{
    if (!file || !file->unchanged())
        return std::nullopt;
    std::string bytes;
    // The hash catches a rewrite that kept both size and modification time.
    if (!file->read(offset, &bytes, size_t(length)) || RegionHash::of(bytes) != hash) {
        file->markChanged();
        return std::nullopt;
    }
    return bytes;
}

namespace {
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The text of a literal as the writer writes it (checked when the file was read, and its bytes
// matched their hash since): runs without escapes are copied whole, which is most of a document
// or a picture. Anything else (a literal the writer would not write) goes to the full parser.
std::optional<std::string> decodeWrittenLiteral(std::string_view literal)
{
    // The size check also rejects a lone quote, which would pass as both first and last character.
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"')
        return std::nullopt;
    const std::string_view body = literal.substr(1, literal.size() - 2);
    std::string out;
    out.reserve(body.size());
    size_t pos = 0;
    while (pos < body.size()) {
        const void *found = std::memchr(body.data() + pos, '\\', body.size() - pos);
        const size_t escape = found ? size_t(static_cast<const char *>(found) - body.data()) : body.size();
        out.append(body.data() + pos, escape - pos);
        // Two cases end here: no backslash is left, so the text is complete, or the backslash is
        // the last byte and has nothing to escape.
        if (escape + 1 >= body.size())
            return escape == body.size() ? std::optional(std::move(out)) : std::nullopt;
        const char e = body[escape + 1];
        pos = escape + 2;
        switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            if (body.size() - pos < 4)
                return std::nullopt;
            int unit = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = hexDigit(body[pos + size_t(i)]);
                if (digit < 0)
                    return std::nullopt;
                unit = unit * 16 + digit;
            }
            pos += 4;
            if (unit >= 0x80)
                return std::nullopt; // the writer escapes control characters only
            out += char(unit);
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}
} // namespace

std::optional<std::string> FileRegion::text() const
{
    const std::optional<std::string> bytes = literal();
    if (!bytes)
        return std::nullopt;
    if (std::optional<std::string> text = decodeWrittenLiteral(*bytes))
        return text;
    // With exceptions off, bad text gives a discarded value, which is not a string and so ends as
    // nullopt.
    auto value = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!value.is_string())
        return std::nullopt;
    return std::move(value.get_ref<std::string &>());
}
