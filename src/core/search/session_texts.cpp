/*
 * Pulls the title and message texts out of a stored JSON document with a single forward cursor.
 * SessionTexts::read walks the top-level object, readMessage walks each element of "messages", and
 * both hand members they do not want to skipValue. A failed string or value read may leave the
 * cursor part-way, so callers give up at once and the whole document yields nullopt. A false from
 * take means only that another character comes next, with nothing but white space consumed.
 */
#include "session_texts.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {
// A forward-only reader of just enough JSON to walk a session document.
class Reader
{
public:
    // Keeps bare pointers into the text, which must outlive the reader.
    explicit Reader(std::string_view text) : m_p(text.data()), m_end(text.data() + text.size()) { }

    bool atEnd()
    {
        skipSpace();
        return m_p == m_end;
    }
    bool take(char c)
    {
        skipSpace();
        if (m_p == m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }
    // Also moves the cursor past white space, which skipString, readString and skipValue rely on
    // when they use m_p directly afterwards. At the end it gives '\0', which starts no JSON value.
    char peek()
    {
        skipSpace();
        return m_p == m_end ? '\0' : *m_p;
    }

    // Steps over a string; the cursor is on its opening quote.
    bool skipString()
    {
        const char *q = m_p + 1;
        for (;;) {
            q = static_cast<const char *>(std::memchr(q, '"', size_t(m_end - q)));
            if (!q)
                return false;
            // The quote ends the string unless an odd run of backslashes escapes it.
            const char *b = q;
            // In "a\\" two backslashes precede the last quote, so they escape each other and the
            // string ends; in "a\"b" the single one escapes the quote and the search goes on. The
            // walk stops at the string's first character, so nothing before the opening quote is
            // counted.
            while (b > m_p + 1 && b[-1] == '\\')
                --b;
            ++q;
            if ((q - 1 - b) % 2 == 0)
                break;
        }
        m_p = q;
        return true;
    }

    // Reads a string (the cursor on its opening quote) as UTF-8 without escapes.
    bool readString(std::string &out)
    {
        const char *start = m_p + 1;
        if (!skipString())
            return false;
        const std::string_view raw(start, size_t(m_p - 1 - start));
        out.clear();
        if (raw.find('\\') == std::string_view::npos) {
            out.assign(raw);
            return true;
        }
        out.reserve(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\') {
                out += raw[i];
                continue;
            }
            if (++i >= raw.size())
                return false;
            switch (raw[i]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                char32_t c = 0;
                if (!hex4(raw, i + 1, c))
                    return false;
                i += 4;
                if (c >= 0xD800 && c < 0xDC00 && i + 6 < raw.size() && raw[i + 1] == '\\'
                    && raw[i + 2] == 'u') {
                    char32_t low = 0;
                    if (hex4(raw, i + 3, low) && low >= 0xDC00 && low < 0xE000) {
                        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                        i += 6;
                    }
                }
                appendUtf8(out, c);
                break;
            }
            default:
                return false;
            }
        }
        return true;
    }

    bool skipValue(int depth = 0)
    {
        // Bounds the recursion, so a deeply nested document is refused instead of exhausting the
        // stack.
        if (depth > 256)
            return false;
        switch (peek()) {
        case '"':
            return skipString();
        case '{':
            ++m_p;
            if (take('}'))
                return true;
            do {
                if (peek() != '"' || !skipString() || !take(':') || !skipValue(depth + 1))
                    return false;
            } while (take(','));
            return take('}');
        case '[':
            ++m_p;
            if (take(']'))
                return true;
            // A trailing comma fails: after "[1," the next value would start at "]", where the
            // default case reads nothing and returns false.
            do {
                if (!skipValue(depth + 1))
                    return false;
            } while (take(','));
            return take(']');
        default: {
            // true, false, null or a number.
            const char *start = m_p;
            // The cast matters: isalnum is undefined for a negative char, which a UTF-8 byte can
            // be.
            while (m_p != m_end && (std::isalnum(static_cast<unsigned char>(*m_p)) || *m_p == '-'
                                    || *m_p == '+' || *m_p == '.'))
                ++m_p;
            return m_p != start;
        }
        }
    }

private:
    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    static bool hex4(std::string_view s, size_t at, char32_t &out)
    {
        if (at + 4 > s.size())
            return false;
        out = 0;
        for (size_t k = at; k < at + 4; ++k) {
            const char h = s[k];
            out <<= 4;
            if (h >= '0' && h <= '9')
                out |= char32_t(h - '0');
            else if (h >= 'a' && h <= 'f')
                out |= char32_t(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                out |= char32_t(h - 'A' + 10);
            else
                return false;
        }
        return true;
    }
    // U+20AC, for example, takes the three-byte branch and becomes E2 82 AC.
    static void appendUtf8(std::string &out, char32_t c)
    {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }

    const char *m_p;
    const char *m_end;
};

QString fromUtf8(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// One element of "messages": its "text" member, or "" when it has none that is a string.
bool readMessage(Reader &r, std::string &scratch, QString &text)
{
    if (!r.take('{'))
        return false; // the conversation refuses a message that is not an object
    // The caller reuses text for the next message, so one without a text must not keep the
    // previous value.
    text.clear();
    if (r.take('}'))
        return true;
    do {
        if (r.peek() != '"' || !r.readString(scratch) || !r.take(':'))
            return false;
        // The scratch string holds the key until this comparison and the value after it. If "text"
        // repeats, the last string wins.
        if (scratch == "text" && r.peek() == '"') {
            if (!r.readString(scratch))
                return false;
            text = fromUtf8(scratch);
        } else if (!r.skipValue()) {
            return false;
        }
    } while (r.take(','));
    return r.take('}');
}
} // namespace

std::optional<SessionTexts> SessionTexts::read(std::string_view document)
{
    Reader r(document);
    SessionTexts out;
    bool hasMessages = false;
    bool hasTitle = false;
    std::string key;
    if (!r.take('{'))
        return std::nullopt;
    if (!r.take('}')) {
        do {
            if (r.peek() != '"' || !r.readString(key) || !r.take(':'))
                return std::nullopt;
            if (key == "messages" && r.peek() == '[') {
                r.take('[');
                // A later "messages" array replaces an earlier one, and an empty array still
                // counts as present.
                out.messages.clear();
                hasMessages = true;
                if (!r.take(']')) {
                    QString text;
                    do {
                        if (!readMessage(r, key, text))
                            return std::nullopt;
                        out.messages.append(text);
                    } while (r.take(','));
                    if (!r.take(']'))
                        return std::nullopt;
                }
            } else if (key == "title" && r.peek() == '"') {
                if (!r.readString(key))
                    return std::nullopt;
                out.title = fromUtf8(key);
                hasTitle = true;
            } else if (!r.skipValue()) {
                return std::nullopt;
            }
        } while (r.take(','));
        if (!r.take('}'))
            return std::nullopt;
    }
    // Members of the wrong type were skipped without setting their flag, so a document whose only
    // title is the number 5 fails here, as does one with anything but white space after the
    // closing brace.
    if (!r.atEnd() || !hasMessages || !hasTitle)
        return std::nullopt;
    return out;
}
