/*
 * Turns the bytes of one HTTP/1.x response into status, headers and decoded body, however they are
 * split on arrival. feed() collects them in m_buffer and calls parseHead() or parseBody() until
 * one reports no progress; startBody() links the two by choosing how the body ends. Done and
 * Failed are final, so an object serves one response. The owner calls feed() as bytes come,
 * takeBody() to collect what was decoded, and endOfInput() when the connection closes.
 */
#include "http1_response_parser.h"

#include <limits>

namespace {
bool isWhitespace(char c)
{
    return c == ' ' || c == '\t';
}

// Gives -1 for anything but a hex digit, which is how parseChunkSize() finds the end of the
// number.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The comma-separated, trimmed, lower-cased tokens of every header of that name.
QList<QByteArray> tokens(const Http1ResponseParser::Headers &headers, const QByteArray &name)
{
    QList<QByteArray> out;
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Empty pieces are kept: an empty header value gives one empty token, which lets
        // startBody() refuse an empty Content-Length.
        for (const QByteArray &token : value.split(','))
            out.append(token.trimmed().toLower());
    }
    return out;
}
} // namespace

// For example, "1A;x=1" gives 1 * 16 + 10 = 26, while "0x10" is refused because an 'x' follows the
// first digit.
std::optional<qint64> Http1ResponseParser::parseChunkSize(QByteArrayView line)
{
    qsizetype i = 0;
    quint64 size = 0;
    constexpr quint64 kMax = quint64(std::numeric_limits<qint64>::max());
    while (i < line.size() && hexValue(line[i]) >= 0) {
        // Tested before the shift: a size of at most kMax >> 4 still fits in 63 bits after four
        // more bits, so nothing overflows.
        if (size > (kMax >> 4))
            return std::nullopt;
        size = (size << 4) | quint64(hexValue(line[i]));
        ++i;
    }
    if (i == 0)
        return std::nullopt;
    // chunk-ext = *( BWS ";" BWS ext-name [ BWS "=" BWS ext-val ] ): its contents are ignored,
    // but only a ';' may follow the size (whitespace before it is tolerated, as BWS is).
    while (i < line.size() && isWhitespace(line[i]))
        ++i;
    if (i < line.size() && line[i] != ';')
        return std::nullopt;
    return qint64(size);
}

void Http1ResponseParser::fail(Fault fault, const QByteArray &text)
{
    // The first fault stands, and a response already whole cannot fail afterwards.
    if (m_state == State::Done || m_state == State::Failed)
        return;
    m_state = State::Failed;
    m_fault = fault;
    m_faultText = text;
    m_buffer.clear();
}

// False means either that the line is still incomplete or that fail() was called; callers return
// false for both, and the state tells them apart.
bool Http1ResponseParser::takeLine(QByteArray *line, qsizetype limit)
{
    const qsizetype end = m_buffer.indexOf('\n');
    // The limit also holds for an unfinished line, so a peer that sends no line end cannot make
    // the buffer grow without bound.
    if (end < 0) {
        if (m_buffer.size() > limit)
            fail(Fault::Malformed, "A line of the answer is too long");
        return false;
    }
    if (end > limit) {
        fail(Fault::Malformed, "A line of the answer is too long");
        return false;
    }
    *line = m_buffer.left(end);
    // Lines may end in "\r\n" or a bare "\n"; the limit above counts the '\r'.
    if (line->endsWith('\r'))
        line->chop(1);
    m_buffer.remove(0, end + 1);
    return true;
}

void Http1ResponseParser::feed(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    m_receivedAny = true;
    // Bytes past the end are not parsed, but they keep connectionReusable() from offering the
    // connection again.
    if (m_state == State::Done) {
        m_bytesAfterEnd = true;
        return;
    }
    if (m_state == State::Failed)
        return;
    m_buffer.append(bytes.data(), bytes.size());
    while (m_state == State::Head || m_state == State::Body) {
        const bool progressed = m_state == State::Head ? parseHead() : parseBody();
        if (!progressed)
            break;
    }
    // The same rule for surplus bytes that came in one piece with the end of the response.
    if (m_state == State::Done && !m_buffer.isEmpty()) {
        m_bytesAfterEnd = true;
        m_buffer.clear();
    }
}

bool Http1ResponseParser::parseHead()
{
    QByteArray line;
    const qsizetype before = m_buffer.size();
    // The limit shrinks by what earlier lines used, so it bounds the head as a whole and not just
    // a single line.
    if (!takeLine(&line, kMaxHeadBytes - m_headBytes))
        return false;
    m_headBytes += before - m_buffer.size();
    // Offsets in "HTTP/1.1 200 OK": 7 is the minor version, 8 a space, 9 to 11 the code, 12 a
    // space, and the phrase starts at 13.
    if (!m_statusRead) {
        // HTTP-version SP status-code [ SP reason-phrase ]; a missing phrase is tolerated.
        if (line.size() < 12 || !line.startsWith("HTTP/1.") || line[7] < '0' || line[7] > '9'
            || line[8] != ' ') {
            fail(Fault::Malformed, "The status line is not HTTP/1.x");
            return false;
        }
        int status = 0;
        for (int i = 9; i < 12; ++i) {
            if (line[i] < '0' || line[i] > '9') {
                fail(Fault::Malformed, "The status code is not three digits");
                return false;
            }
            status = status * 10 + (line[i] - '0');
        }
        if (line.size() > 12 && line[12] != ' ') {
            fail(Fault::Malformed, "The status code is not three digits");
            return false;
        }
        m_minorVersion = line[7] - '0';
        m_status = status;
        m_reason = line.mid(13).trimmed();
        // Drops the headers of an interim answer before the final one's are collected.
        m_headers.clear();
        m_statusRead = true;
        return true;
    }
    if (!line.isEmpty()) {
        if (isWhitespace(line.front())) {
            // An obsolete folded line continues the header before it.
            if (m_headers.isEmpty()) {
                fail(Fault::Malformed, "A header starts with whitespace");
                return false;
            }
            m_headers.last().second += ' ' + line.trimmed();
            return true;
        }
        const qsizetype colon = line.indexOf(':');
        // Covers both a missing colon (-1) and one in first place (0).
        if (colon <= 0) {
            fail(Fault::Malformed, "A header line has no name");
            return false;
        }
        const QByteArray name = line.left(colon);
        // A name like "Content-Length " would match no lookup, and the body's framing would be
        // missed.
        for (char c : name) {
            if (isWhitespace(c)) {
                fail(Fault::Malformed, "A header name holds whitespace");
                return false;
            }
        }
        m_headers.append({ name, line.mid(colon + 1).trimmed() });
        return true;
    }
    // The blank line: the head is complete.
    m_statusRead = false;
    m_headBytes = 0;
    if (m_status >= 100 && m_status < 200) {
        if (m_status == 101) {
            fail(Fault::Malformed, "The server switched protocols unasked");
            return false;
        }
        return true; // an interim answer: the final one follows
    }
    // Set before startBody(), so status and headers can be read even when the Content-Length is
    // refused.
    m_headDone = true;
    startBody();
    return m_state == State::Body;
}

void Http1ResponseParser::startBody()
{
    m_closeAsked = tokens(m_headers, "Connection").contains("close");
    QList<QByteArray> codings = tokens(m_headers, "Transfer-Encoding");
    // "identity" changes nothing, so alone it leaves the decision to Content-Length.
    codings.removeAll("identity");
    codings.removeAll(QByteArray());
    // These statuses have no body whatever the headers say; waiting for a length announced with a
    // 304 would stall the exchange.
    if (m_status == 204 || m_status == 304) {
        m_framing = Framing::None;
        m_state = State::Done;
        return;
    }
    // Codings take precedence over Content-Length, which is then not read. "gzip, chunked" ends
    // with its last chunk, and its body is handed over still compressed.
    if (!codings.isEmpty()) {
        // Only a body whose last coding is chunked has an end of its own.
        m_framing = codings.last() == "chunked" ? Framing::Chunked : Framing::Close;
        m_chunkStep = ChunkStep::Size;
        m_state = State::Body;
        return;
    }
    const QList<QByteArray> lengths = tokens(m_headers, "Content-Length");
    if (!lengths.isEmpty()) {
        // Digits only, since toLongLong() would take a sign; it clears ok itself when the number
        // overflows. Repeats must match as text: "5, 5" is 5, but "5, 6" and "5, 05" are refused.
        bool ok = !lengths.first().isEmpty();
        for (char c : lengths.first())
            ok = ok && c >= '0' && c <= '9';
        const qint64 length = ok ? lengths.first().toLongLong(&ok) : -1;
        for (const QByteArray &other : lengths)
            ok = ok && other == lengths.first();
        if (!ok) {
            fail(Fault::Malformed, "The Content-Length header is not one number");
            return;
        }
        m_contentLength = length;
        m_framing = Framing::Length;
        m_remaining = length;
        // A zero length must end here, because parseBody() returns early when there is nothing to
        // take.
        m_state = length == 0 ? State::Done : State::Body;
        return;
    }
    m_framing = Framing::Close;
    m_state = State::Body;
}

// Returns true when another call may get further with the bytes at hand, and false when it needs
// more or the body has ended.
bool Http1ResponseParser::parseBody()
{
    switch (m_framing) {
    case Framing::None:
        m_state = State::Done;
        return false;
    case Framing::Close:
        m_body += m_buffer;
        m_buffer.clear();
        return false;
    case Framing::Length: {
        // With 10 bytes remaining and 4 in the buffer, 4 move to the body and 6 remain; anything
        // beyond the length stays in the buffer for feed() to notice.
        const qsizetype take = qsizetype(std::min<qint64>(m_remaining, m_buffer.size()));
        if (take == 0)
            return false;
        m_body += m_buffer.left(take);
        m_buffer.remove(0, take);
        m_remaining -= take;
        if (m_remaining == 0)
            m_state = State::Done;
        return false;
    }
    case Framing::Chunked:
        break;
    }
    QByteArray line;
    switch (m_chunkStep) {
    case ChunkStep::Size: {
        if (!takeLine(&line, kMaxChunkLineBytes))
            return false;
        const std::optional<qint64> size = parseChunkSize(line);
        if (!size) {
            fail(Fault::Malformed, "A chunk size is not a hexadecimal number");
            return false;
        }
        m_remaining = *size;
        // A size of 0 marks the last chunk, which has no data, only the trailer.
        m_chunkStep = *size == 0 ? ChunkStep::Trailer : ChunkStep::Data;
        return true;
    }
    case ChunkStep::Data: {
        const qsizetype take = qsizetype(std::min<qint64>(m_remaining, m_buffer.size()));
        if (take == 0)
            return false;
        m_body += m_buffer.left(take);
        m_buffer.remove(0, take);
        m_remaining -= take;
        if (m_remaining == 0)
            m_chunkStep = ChunkStep::DataEnd;
        // If the chunk is still incomplete, the next call finds an empty buffer and stops the
        // loop.
        return true;
    }
    case ChunkStep::DataEnd:
        // Only a line end may stand here, so two bytes suffice. Size 3 followed by "abcd" leaves
        // "d" on this line, and the body fails.
        if (!takeLine(&line, 2))
            return false;
        if (!line.isEmpty()) {
            fail(Fault::Malformed, "A chunk is longer than its size");
            return false;
        }
        m_chunkStep = ChunkStep::Size;
        return true;
    case ChunkStep::Trailer:
        // Trailer fields are read over and dropped; the blank line ends the body.
        if (!takeLine(&line, kMaxChunkLineBytes))
            return false;
        // Adds up the trailer's lines, with two bytes for each line end, so that many short ones
        // are bounded too.
        m_headBytes += line.size() + 2;
        if (m_headBytes > kMaxHeadBytes) {
            fail(Fault::Malformed, "The trailer is too long");
            return false;
        }
        if (line.isEmpty()) {
            m_headBytes = 0;
            m_state = State::Done;
        }
        return true;
    }
    return false;
}

void Http1ResponseParser::endOfInput()
{
    // Here the close is the end mark itself; in the other framings it means that bytes are
    // lacking.
    if (m_state == State::Body && m_framing == Framing::Close) {
        m_state = State::Done;
        return;
    }
    if (m_state == State::Head || m_state == State::Body)
        fail(Fault::CutShort, m_state == State::Head ? "The connection closed before the answer's head was whole"
                                                     : "The connection closed before the answer's body was whole");
}

QByteArray Http1ResponseParser::takeBody()
{
    // Leaves m_body empty, so no byte is handed out twice; this also works after a failure, for
    // what was decoded before it.
    return std::exchange(m_body, QByteArray());
}

bool Http1ResponseParser::connectionReusable() const
{
    // A body that ran until the close leaves no connection to reuse, and surplus bytes would be
    // read as the start of the next answer.
    if (m_state != State::Done || m_bytesAfterEnd || m_closeAsked || m_framing == Framing::Close)
        return false;
    // HTTP/1.0 keeps a connection only when the server says so.
    return m_minorVersion >= 1 || tokens(m_headers, "Connection").contains("keep-alive");
}
