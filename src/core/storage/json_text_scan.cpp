/*
 * Walks the text of one JSON object from left to right and reports each member as slices of that
 * text, building no values. The scan is a recursive descent over a single position: the member
 * loop reads a key, then either a string, which is checked byte by byte, or another value, which
 * is only delimited. Each step returns false on malformed input, and that ends the whole scan.
 * Members go out before the rest of the text has been seen, so a caller must discard what it
 * gathered when the final answer is false.
 */
#include "json_text_scan.h"

#include <array>
#include <cstdint>

namespace {
// Bytes a string holds as they are, and that nlohmann writes back unchanged: printable ASCII
// other than the quote and the backslash. Everything else takes the careful path.
constexpr std::array<bool, 256> plainBytes()
{
    // Starts all false, so control bytes and bytes from 0x80 up leave the fast loop in string().
    std::array<bool, 256> table {};
    for (int c = 0x20; c < 0x80; ++c)
        table[size_t(c)] = c != '"' && c != '\\';
    return table;
}
constexpr std::array<bool, 256> kPlain = plainBytes();

class Scanner
{
public:
    explicit Scanner(std::string_view text) : m_text(text) { }

    bool forEachMember(const JsonTextScan::MemberSink &sink)
    {
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF")
            m_pos = 3;
        skipSpace();
        if (!take('{'))
            return false;
        skipSpace();
        if (!take('}')) {
            for (;;) {
                // Fresh for each member, so isCanonicalString stays false for a value that is not
                // a string.
                JsonTextScan::Member member;
                const size_t keyStart = m_pos;
                bool canonical = false;
                if (!string(&canonical))
                    return false;
                member.keyLiteral = m_text.substr(keyStart, m_pos - keyStart);
                skipSpace();
                if (!take(':'))
                    return false;
                skipSpace();
                const size_t valueStart = m_pos;
                member.isString = peek() == '"';
                if (member.isString ? !string(&member.isCanonicalString) : !otherValue(0))
                    return false;
                member.valueText = m_text.substr(valueStart, m_pos - valueStart);
                // m_pos is just past the value and the scan does not go back before it, so the
                // sink may release the earlier bytes. Duplicate keys are not detected; each
                // occurrence is handed over.
                if (!sink(member, m_pos))
                    return false;
                skipSpace();
                if (take('}'))
                    break;
                if (!take(','))
                    return false;
                // A key must follow the comma: in {"a":1,} the next string() meets the brace and
                // fails.
                skipSpace();
            }
        }
        skipSpace();
        return m_pos == m_text.size();
    }

private:
    // Bytes are widened as unsigned, so 0xC3 gives 195 and cannot be mistaken for the -1 that
    // means end of text.
    int peek() const { return m_pos < m_text.size() ? int(uint8_t(m_text[m_pos])) : -1; }
    bool take(char c)
    {
        if (peek() != int(uint8_t(c)))
            return false;
        ++m_pos;
        return true;
    }
    void skipSpace()
    {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_pos;
        }
    }

    int hex4()
    {
        // m_pos is at most the size here, so the unsigned subtraction cannot wrap.
        if (m_text.size() - m_pos < 4)
            return -1;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_pos++];
            // Each digit shifts the earlier ones up four bits: 00e9 goes 0, 0, 0x0e, 0xe9, which
            // is 233.
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= c - '0';
            else if (c >= 'a' && c <= 'f')
                value |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                value |= c - 'A' + 10;
            else
                return -1;
        }
        return value;
    }

    // A "\u" escape; `canonical` stays true only for what dump() itself writes this way: a control
    // character without a short escape, in lower-case hex.
    bool unicodeEscape(bool *canonical)
    {
        const size_t digits = m_pos;
        const int unit = hex4();
        if (unit < 0)
            return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return false; // a low surrogate alone
        // A high surrogate counts only with a low one escaped right after it. The pair is valid
        // but not canonical, because dump() writes such a character as plain UTF-8.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            *canonical = false;
            if (!take('\\') || !take('u'))
                return false;
            const int low = hex4();
            return low >= 0xDC00 && low <= 0xDFFF;
        }
        // 000a is not canonical since dump() writes the short \n; 001f is, 001F is not, and 0041
        // is not because dump() writes the letter A.
        const bool shortForm = unit == 0x08 || unit == 0x09 || unit == 0x0A || unit == 0x0C || unit == 0x0D;
        bool lowerCase = true;
        for (size_t i = digits; i < digits + 4; ++i)
            lowerCase &= !(m_text[i] >= 'A' && m_text[i] <= 'F');
        if (unit >= 0x20 || shortForm || !lowerCase)
            *canonical = false;
        return true;
    }

    bool continuation(uint8_t low = 0x80, uint8_t high = 0xBF)
    {
        const int c = peek();
        // The end of the text reads as -1, below any lower bound, so a truncated sequence fails
        // here.
        if (c < low || c > high)
            return false;
        ++m_pos;
        return true;
    }

    // One multi-byte UTF-8 sequence, its lead byte at m_pos.
    bool utf8Sequence()
    {
        const int lead = peek();
        ++m_pos;
        // The narrower ranges for some second bytes refuse overlong forms (after E0 and F0),
        // encoded surrogates (after ED) and code points above U+10FFFF (after F4).
        if (lead >= 0xC2 && lead <= 0xDF)
            return continuation();
        if (lead == 0xE0)
            return continuation(0xA0, 0xBF) && continuation();
        if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
            return continuation() && continuation();
        if (lead == 0xED)
            return continuation(0x80, 0x9F) && continuation();
        if (lead == 0xF0)
            return continuation(0x90, 0xBF) && continuation() && continuation();
        if (lead >= 0xF1 && lead <= 0xF3)
            return continuation() && continuation() && continuation();
        if (lead == 0xF4)
            return continuation(0x80, 0x8F) && continuation() && continuation();
        return false;
    }

    // Expects the opening quote at m_pos and on success leaves m_pos just past the closing one.
    // The flag starts true and can only be lowered, so one non-canonical escape marks the whole
    // string.
    bool string(bool *canonical)
    {
        *canonical = true;
        if (!take('"'))
            return false;
        const char *data = m_text.data();
        const size_t size = m_text.size();
        for (;;) {
            while (m_pos < size && kPlain[uint8_t(data[m_pos])])
                ++m_pos;
            if (m_pos >= size)
                return false;
            const uint8_t c = uint8_t(data[m_pos]);
            if (c == '"') {
                ++m_pos;
                return true;
            }
            if (c == '\\') {
                ++m_pos;
                const int e = peek();
                // Steps on even at the end of the text; the default case then returns false before
                // m_pos is used again.
                ++m_pos;
                switch (e) {
                case '"': case '\\': case 'b': case 'f': case 'n': case 'r': case 't':
                    break;
                // Valid JSON, but dump() writes the slash without a backslash.
                case '/':
                    *canonical = false;
                    break;
                case 'u':
                    if (!unicodeEscape(canonical))
                        return false;
                    break;
                default:
                    return false;
                }
                continue;
            }
            if (c < 0x20)
                return false;
            if (!utf8Sequence())
                return false;
        }
    }

    // Anything but a string: found by its end, not checked (its reader parses it). Nested
    // strings are stepped over as strings so that their brackets do not count.
    bool otherValue(int depth)
    {
        // Bounds the recursion, so deeply nested input fails the scan instead of exhausting the
        // stack.
        if (depth > 512)
            return false;
        const int c = peek();
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++m_pos;
            for (;;) {
                skipSpace();
                const int n = peek();
                if (n < 0)
                    return false;
                // A wrong closer, as in [1}, falls through to the recursive call, which finds an
                // empty token and fails.
                if (n == close) {
                    ++m_pos;
                    return true;
                }
                if (n == '"') {
                    bool canonical = false;
                    if (!string(&canonical))
                        return false;
                } else if (n == ',' || n == ':') {
                    // Separators are skipped without regard to order, so [1,,2] passes here and is
                    // left for the value's reader to refuse.
                    ++m_pos;
                } else if (!otherValue(depth + 1)) {
                    return false;
                }
            }
        }
        // A number or a literal: up to the next delimiter.
        const size_t start = m_pos;
        while (m_pos < m_text.size()) {
            const char d = m_text[m_pos];
            if (d == ',' || d == '}' || d == ']' || d == ':' || d == ' ' || d == '\t' || d == '\n'
                || d == '\r' || d == '"' || d == '{' || d == '[')
                break;
            ++m_pos;
        }
        // An empty token, as in {"a":,}, is refused; this also guarantees that the loop above
        // advances or stops.
        return m_pos > start;
    }

    std::string_view m_text;
    size_t m_pos = 0;
};
} // namespace

namespace JsonTextScan {
std::optional<std::vector<Member>> objectMembers(std::string_view text)
{
    std::vector<Member> members;
    // The collected members are views into the caller's text, which must outlive them.
    if (!forEachMember(text, [&](const Member &member, size_t) {
            members.push_back(member);
            return true;
        }))
        return std::nullopt;
    return members;
}

bool forEachMember(std::string_view text, const MemberSink &sink)
{
    return Scanner(text).forEachMember(sink);
}
} // namespace JsonTextScan
