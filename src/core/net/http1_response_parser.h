#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

#include <optional>

// Reads an HTTP/1.x response from the bytes of a connection as they come: the status line and
// headers (interim 1xx answers skipped), then the body as its framing says (chunked,
// Content-Length, or until the connection closes). Strict where a lenient reading would take a
// cut-short or garbled body for a whole one: a chunk size is 1*HEXDIG (optionally followed by
// chunk extensions) and must fit in 63 bits, every chunk ends with a line end, a chunked body ends
// with its last chunk, and a body with a length ends with its last byte.
class Http1ResponseParser
{
public:
    enum class State {
        Head,   // reading the status line and headers
        Body,   // reading the body
        Done,   // the whole response has arrived
        Failed, // the bytes broke the framing, or the connection closed before the end
    };
    enum class Fault {
        None,
        Malformed, // the bytes broke HTTP's framing rules
        CutShort,  // the connection closed before the response was whole
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    /// Takes the next bytes of the connection and parses as far as they go.
    void feed(QByteArrayView bytes);
    /// The connection closed: a body that runs until the close is then whole, anything else
    /// unfinished is cut short.
    void endOfInput();

    State state() const { return m_state; }
    Fault fault() const { return m_fault; }
    /// Why it failed, in English, for the debug log.
    QByteArray faultText() const { return m_faultText; }
    /// Whether any byte has arrived at all.
    bool receivedAny() const { return m_receivedAny; }

    /// Whether the final (non-1xx) head has been read.
    bool hasHead() const { return m_headDone; }
    int status() const { return m_status; }
    QByteArray reasonPhrase() const { return m_reason; }
    /// Every header of the final head, in order, as sent.
    const Headers &headers() const { return m_headers; }
    /// The body length the headers announce (none for chunked or close-delimited bodies).
    std::optional<qint64> contentLength() const { return m_contentLength; }

    /// The body bytes decoded since the last call.
    QByteArray takeBody();
    /// Whether the connection can carry another request once this response is done.
    bool connectionReusable() const;

    /// The size of a chunk-size line (without its line end), or nullopt when it breaks the
    /// grammar or does not fit in 63 bits.
    static std::optional<qint64> parseChunkSize(QByteArrayView line);

    // Bounds on what is held while a line is incomplete: a longer head or chunk line is refused.
    static constexpr qsizetype kMaxHeadBytes = 256 * 1024;
    static constexpr qsizetype kMaxChunkLineBytes = 8 * 1024;

private:
    enum class Framing { None, Length, Chunked, Close };
    enum class ChunkStep { Size, Data, DataEnd, Trailer };

    bool parseHead();
    bool parseBody();
    bool takeLine(QByteArray *line, qsizetype limit);
    void startBody();
    void fail(Fault fault, const QByteArray &text);

    QByteArray m_buffer;
    qsizetype m_headBytes = 0;
    State m_state = State::Head;
    Fault m_fault = Fault::None;
    QByteArray m_faultText;
    bool m_receivedAny = false;
    bool m_headDone = false;
    bool m_statusRead = false;
    int m_minorVersion = 1;
    int m_status = 0;
    QByteArray m_reason;
    Headers m_headers;
    std::optional<qint64> m_contentLength;
    Framing m_framing = Framing::None;
    ChunkStep m_chunkStep = ChunkStep::Size;
    qint64 m_remaining = 0;
    QByteArray m_body;
    bool m_bytesAfterEnd = false;
    bool m_closeAsked = false;
};
