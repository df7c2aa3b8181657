#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <stdexcept>

// Reads a text/event-stream body as it arrives, in pieces cut anywhere (mid-line, between a CR and
// its LF). Lines end with LF, CR or CRLF; a line starting with ':' is a comment; "data:" is taken
// with or without the one space after it; several data lines of one event are joined with LF; a
// blank line ends the event. Fields other than data (event, id, retry) are not used by chat
// completion streams and are skipped. Lines and events are capped: a reply past a cap is broken,
// not a stream to keep buffering.
class SseReader
{
public:
    /// A line or an event past its cap.
    class TooLarge : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    static constexpr qsizetype kDefaultMaxLineBytes = 4 * 1024 * 1024;
    static constexpr qsizetype kDefaultMaxEventBytes = 16 * 1024 * 1024;

    explicit SseReader(qsizetype maxLineBytes = kDefaultMaxLineBytes,
                       qsizetype maxEventBytes = kDefaultMaxEventBytes);

    /// Reads the next piece of the body and returns the data of the events it completed, in
    /// order. Throws TooLarge.
    QList<QByteArray> feed(QByteArrayView bytes);
    /// The body ended: an event whose data lines all ended but that lacks its blank line is
    /// still delivered (some servers close right after the last line).
    QList<QByteArray> finish();

    /// True once a line that was not a comment has been read (a stream that carried something).
    bool sawField() const { return m_sawField; }

private:
    void takeLine(QByteArrayView line, QList<QByteArray> &events);

    qsizetype m_maxLineBytes;
    qsizetype m_maxEventBytes;
    QByteArray m_line;        // the unfinished line
    QByteArray m_data;        // the data of the unfinished event
    bool m_hasData = false;   // the unfinished event has a data line (possibly empty)
    bool m_afterCR = false;   // the last byte was a CR: an LF right after it ends no new line
    bool m_sawField = false;
};
