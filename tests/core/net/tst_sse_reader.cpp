// The event-stream reader: events come out the same wherever the body is cut into pieces, with
// every line end, comment and field form that real servers send, and oversized lines and events
// are refused instead of buffered.
#include "net/sse_reader.h"

#include <QTest>

// Byte streams go into SseReader in pieces and the returned event payloads are compared with a
// list. Each row of events() is cut at every place by readCut() and then fed one byte at a time,
// so the result must not depend on piece borders. oversized() gives the reader small limits and
// expects TooLarge from feed(), and the last test follows sawField() across a comment and a field.
// The expected column is a list of byte arrays, hence the metatype declaration.
Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {
// Feeds `stream` cut at `cut` (and, when `cut2` > cut, there too), then ends it.
QList<QByteArray> readCut(const QByteArray &stream, qsizetype cut, qsizetype cut2)
{
    SseReader reader;
    QList<QByteArray> events;
    qsizetype from = 0;
    // For 10 bytes cut at 3 and 7 the pieces are 0-3, 3-7 and 7-10. With both cuts at 3 the middle
    // piece is empty, so empty input is tried too.
    for (qsizetype at : { cut, cut2, stream.size() }) {
        if (at < from)
            continue;
        events += reader.feed(QByteArrayView(stream).sliced(from, at - from));
        from = at;
    }
    // Events that only the end of the stream completes come from here, as in the row "last event
    // without its blank line".
    events += reader.finish();
    return events;
}
} // namespace

class TestSseReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void events_data();
    void events();
    void oversized_data();
    void oversized();
    void commentsAloneAreNoField();
};

void TestSseReader::events_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QList<QByteArray>>("expected");

    QTest::addRow("plain events")
        << QByteArray("data: {\"a\":1}\n\ndata: [DONE]\n\n") << QList<QByteArray> { "{\"a\":1}", "[DONE]" };
    QTest::addRow("CRLF line ends")
        << QByteArray("data: one\r\n\r\ndata: two\r\n\r\n") << QList<QByteArray> { "one", "two" };
    QTest::addRow("CR line ends")
        << QByteArray("data: one\r\rdata: two\r\r") << QList<QByteArray> { "one", "two" };
    // In "\r\n\n" the CRLF ends the data line and the LF is the blank line; "\n\r\n" is the same
    // the other way round.
    QTest::addRow("mixed line ends")
        << QByteArray("data: one\r\n\ndata: two\n\r\n") << QList<QByteArray> { "one", "two" };
    QTest::addRow("no space after the colon")
        << QByteArray("data:{\"x\":true}\n\n") << QList<QByteArray> { "{\"x\":true}" };
    QTest::addRow("only the first space is dropped")
        << QByteArray("data:  two spaces\n\n") << QList<QByteArray> { " two spaces" };
    QTest::addRow("comments and keep-alives")
        << QByteArray(": keep-alive\n\n: PROCESSING\n\ndata: x\n\n:\n\n")
        << QList<QByteArray> { "x" };
    QTest::addRow("empty data is an event")
        << QByteArray("data:\n\ndata: \n\n") << QList<QByteArray> { "", "" };
    QTest::addRow("a bare data field")
        << QByteArray("data\n\n") << QList<QByteArray> { "" };
    QTest::addRow("data lines joined by LF")
        << QByteArray("data: {\"a\":\ndata: 1}\n\n") << QList<QByteArray> { "{\"a\":\n1}" };
    QTest::addRow("other fields skipped")
        << QByteArray("event: message\nid: 7\nretry: 1000\ndata: x\n\nevent: ping\n\n")
        << QList<QByteArray> { "x" };
    // The leading bytes are four blank lines, ended by LF, LF, CRLF and CR.
    QTest::addRow("blank lines without data dispatch nothing")
        << QByteArray("\n\n\r\n\rdata: x\n\n\n\n") << QList<QByteArray> { "x" };
    QTest::addRow("last event without its blank line")
        << QByteArray("data: a\n\ndata: b\n") << QList<QByteArray> { "a", "b" };
    // Differs from the row above by the missing line end: a complete line is delivered at the end,
    // half a line is not, so cut JSON never reaches the caller.
    QTest::addRow("unfinished last line is dropped")
        << QByteArray("data: a\n\ndata: {\"cut") << QList<QByteArray> { "a" };
    QTest::addRow("no [DONE]: the stream just ends")
        << QByteArray("data: {\"choices\":[]}\n\n") << QList<QByteArray> { "{\"choices\":[]}" };
    // The cuts also fall inside multi-byte characters, so the reader has to work on bytes and not
    // decode piece by piece.
    QTest::addRow("UTF-8 text")
        << QStringLiteral("data: {\"t\":\"café ☕ 😀\"}\n\n").toUtf8()
        << QList<QByteArray> { QStringLiteral("{\"t\":\"café ☕ 😀\"}").toUtf8() };
    QTest::addRow("an error object as an event")
        << QByteArray("data: {\"error\":{\"message\":\"overloaded\"}}\n\n")
        << QList<QByteArray> { "{\"error\":{\"message\":\"overloaded\"}}" };
    QTest::addRow("empty stream") << QByteArray() << QList<QByteArray> {};
}

void TestSseReader::events()
{
    QFETCH(QByteArray, stream);
    QFETCH(QList<QByteArray>, expected);
    // Every split point, and every pair of split points: pieces may end anywhere, between a CR
    // and its LF included.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        // Starting at cut avoids testing a pair twice. The 6-byte stream "data\n\n" already gives
        // 28 pairs, so long rows grow quickly.
        for (qsizetype cut2 = cut; cut2 <= stream.size(); ++cut2) {
            const QList<QByteArray> got = readCut(stream, cut, cut2);
            // Tested by hand first so that the failing cut is printed before QCOMPARE leaves the
            // function.
            if (got != expected) {
                qWarning() << "cut at" << cut << cut2 << got;
                QCOMPARE(got, expected);
            }
        }
    }
    // Byte by byte.
    SseReader reader;
    QList<QByteArray> got;
    // Each view points at a loop variable that is gone after the step, so the reader must have
    // copied whatever it keeps.
    for (char c : stream)
        got += reader.feed(QByteArrayView(&c, 1));
    got += reader.finish();
    QCOMPARE(got, expected);
}

void TestSseReader::oversized_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("pieceSize");
    // 206 bytes, against the line limit of 100 that oversized() sets.
    const QByteArray longLine = "data: " + QByteArray(200, 'x');
    QTest::addRow("a line past the cap, whole") << longLine + "\n\n" << 1000;
    // Has no line end at all, so the refusal must come while the line is still growing, not once
    // it is complete.
    QTest::addRow("a line past the cap, in pieces") << longLine << 7;
    QTest::addRow("a comment past the cap") << ": " + QByteArray(200, 'k') + "\n" << 13;
    QByteArray manyLines;
    // Each line is 56 bytes and passes the line limit, but the ten together hold 500 bytes of
    // data, over the event limit of 300.
    for (int i = 0; i < 10; ++i)
        manyLines += "data: " + QByteArray(50, 'y') + "\n";
    QTest::addRow("an event past the cap in short lines") << manyLines + "\n" << 1000;
}

void TestSseReader::oversized()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, pieceSize);
    SseReader reader(100, 300);
    bool refused = false;
    try {
        // The last piece is shortened to what is left, since sliced() must stay inside the stream.
        // finish() is not called: the refusal has to come from feed().
        for (qsizetype at = 0; at < stream.size(); at += pieceSize)
            reader.feed(QByteArrayView(stream).sliced(at, qMin<qsizetype>(pieceSize, stream.size() - at)));
    } catch (const SseReader::TooLarge &) {
        refused = true;
    }
    QVERIFY(refused);
}

void TestSseReader::commentsAloneAreNoField()
{
    SseReader reader;
    reader.feed(": keep-alive\n\n");
    QVERIFY(!reader.sawField());
    // No blank line follows, so no event is complete yet; the field line alone is enough.
    reader.feed("data: x\n");
    QVERIFY(reader.sawField());
}

QTEST_GUILESS_MAIN(TestSseReader)
#include "tst_sse_reader.moc"
