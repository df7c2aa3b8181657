/*
 * Turns the pieces of an event stream into the data of whole events. feed() cuts the bytes into
 * lines and passes each to takeLine(), which gathers data lines in m_data and hands the event over
 * at a blank line. What a piece leaves unfinished stays in m_line and m_data for the next call, so
 * one reader serves one stream, its pieces fed in order and finish() called last.
 */
#include "sse_reader.h"

SseReader::SseReader(qsizetype maxLineBytes, qsizetype maxEventBytes)
    : m_maxLineBytes(maxLineBytes), m_maxEventBytes(maxEventBytes)
{
}

QList<QByteArray> SseReader::feed(QByteArrayView bytes)
{
    QList<QByteArray> events;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r')
            continue;
        // Without this, the LF would count as a blank line and end the event early. It also works
        // across calls: after "data: a\r", a next piece starting with "\n" only has that byte
        // skipped.
        if (c == '\n' && m_afterCR && i == start && m_line.isEmpty()) {
            // The LF of a CRLF whose CR ended the previous line.
            m_afterCR = false;
            start = i + 1;
            continue;
        }
        if (m_line.isEmpty()) {
            if (i - start > m_maxLineBytes)
                throw TooLarge("An event stream line is too long");
            // A line that lies whole in this piece is read in place, without a copy.
            takeLine(bytes.sliced(start, i - start), events);
        } else {
            if (m_line.size() + (i - start) > m_maxLineBytes)
                throw TooLarge("An event stream line is too long");
            m_line.append(bytes.sliced(start, i - start));
            takeLine(m_line, events);
            // Cleared only after takeLine(), whose view points into m_line.
            m_line.clear();
        }
        m_afterCR = c == '\r';
        start = i + 1;
    }
    if (start < size) {
        m_afterCR = false;
        if (m_line.size() + (size - start) > m_maxLineBytes)
            throw TooLarge("An event stream line is too long");
        m_line.append(bytes.sliced(start));
    }
    return events;
}

QList<QByteArray> SseReader::finish()
{
    QList<QByteArray> events;
    // A last line without its line end is incomplete and dropped; data lines that ended are an
    // event.
    m_line.clear();
    if (m_hasData)
        events.append(std::exchange(m_data, QByteArray()));
    m_hasData = false;
    return events;
}

void SseReader::takeLine(QByteArrayView line, QList<QByteArray> &events)
{
    if (line.isEmpty()) {
        if (m_hasData)
            events.append(std::exchange(m_data, QByteArray()));
        m_hasData = false;
        return;
    }
    if (line.front() == ':')
        return;
    m_sawField = true;
    const qsizetype colon = line.indexOf(':');
    const QByteArrayView field = colon < 0 ? line : line.first(colon);
    if (field != QByteArrayView("data"))
        return;
    QByteArrayView value = colon < 0 ? QByteArrayView() : line.sliced(colon + 1);
    if (value.startsWith(' '))
        value = value.sliced(1);
    // The joining LF counts towards the cap: "ab" held and "cd" arriving make 2 + 1 + 2 = 5 bytes.
    const qsizetype grown = m_data.size() + (m_hasData ? 1 : 0) + value.size();
    if (grown > m_maxEventBytes)
        throw TooLarge("An event of the stream is too large");
    // Tests the flag, not m_data: an empty first data line still gets its LF, so "data:" then
    // "data: x" give "\nx".
    if (m_hasData)
        m_data.append('\n');
    m_data.append(value);
    m_hasData = true;
}
