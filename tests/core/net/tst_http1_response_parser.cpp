/*
 * Feeds literal HTTP/1.x answers to Http1ResponseParser and compares what it reports with tables
 * of expected results. Qt Test runs the slot ending in _data first, and the test slot of the same
 * name then runs once for each row, fetching columns by name and type. The framing and reuse tests
 * go through run(), which feeds a fresh parser, signals the end of input if the row asks for it,
 * and gathers the results in an Outcome. The chunk size test calls the static parseChunkSize
 * directly.
 */
#include "net/http1_response_parser.h"

#include <QTest>

#include <optional>

// The response framing without a socket: the same bytes, fed whole or a byte at a time, give the
// same answer, or the same failure.
class TestHttp1ResponseParser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void chunkSize_data();
    void chunkSize();
    void framing_data();
    void framing();
    void reuse_data();
    void reuse();
};

namespace {
using State = Http1ResponseParser::State;
using Fault = Http1ResponseParser::Fault;

// Ends with the blank line that closes the head, so a row can append its first chunk size line
// directly.
const QByteArray kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// run() fills this by position, so the order of the fields must match its return list.
struct Outcome
{
    State state;
    Fault fault;
    int status;
    QByteArray body;
    bool reusable;
};

// The body is collected even when parsing fails, which lets rows check how much was delivered
// before the fault. With close unset the end of input is never signalled, so an unfinished answer
// stays in its current state instead of failing.
Outcome run(const QByteArray &bytes, bool close, bool byteByByte)
{
    Http1ResponseParser parser;
    QByteArray body;
    if (byteByByte) {
        for (char c : bytes) {
            // The view points at the loop variable, so it is valid only during this call; bytes
            // needed later must be copied by the parser.
            parser.feed(QByteArrayView(&c, 1));
            // Relies on takeBody() handing over only bytes not taken before. If it returned the
            // whole body each time, "{}" fed bytewise would add up to "{{}".
            body += parser.takeBody();
        }
    } else {
        parser.feed(bytes);
        body += parser.takeBody();
    }
    if (close) {
        parser.endOfInput();
        body += parser.takeBody();
    }
    return { parser.state(), parser.fault(), parser.status(), body, parser.connectionReusable() };
}
} // namespace

void TestHttp1ResponseParser::chunkSize_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<qint64>("size"); // -1: refused
    QTest::addRow("one digit") << QByteArray("5") << qint64(5);
    QTest::addRow("upper and lower hex") << QByteArray("aF") << qint64(0xaf);
    QTest::addRow("zero") << QByteArray("0") << qint64(0);
    // More digits than a 64-bit number needs, but the value is just 0x10, so the limit is on the
    // value and not on the digit count.
    QTest::addRow("leading zeros") << QByteArray("0000000000000000000010") << qint64(16);
    QTest::addRow("extension") << QByteArray("5;name=value") << qint64(5);
    QTest::addRow("quoted extension") << QByteArray("5;name=\"a;b\"") << qint64(5);
    QTest::addRow("whitespace before an extension") << QByteArray("5 \t;x") << qint64(5);
    // The largest qint64; the next row is one higher and must be refused rather than wrap to a
    // negative size.
    QTest::addRow("largest 63-bit size") << QByteArray("7fffffffffffffff") << qint64(0x7fffffffffffffff);
    QTest::addRow("64 bits") << QByteArray("8000000000000000") << qint64(-1);
    QTest::addRow("more than 64 bits") << QByteArray("1ffffffffffffffffff") << qint64(-1);
    QTest::addRow("empty") << QByteArray() << qint64(-1);
    QTest::addRow("spaces") << QByteArray("   ") << qint64(-1);
    QTest::addRow("leading space") << QByteArray(" 5") << qint64(-1);
    QTest::addRow("negative") << QByteArray("-5") << qint64(-1);
    // A lenient number parser would read this as 0, which would pass for the last chunk, so the
    // sign itself has to be refused.
    QTest::addRow("minus zero") << QByteArray("-0") << qint64(-1);
    QTest::addRow("plus sign") << QByteArray("+5") << qint64(-1);
    QTest::addRow("hex prefix") << QByteArray("0x5") << qint64(-1);
    QTest::addRow("not hex") << QByteArray("zz") << qint64(-1);
    QTest::addRow("digits then garbage") << QByteArray("5z") << qint64(-1);
    QTest::addRow("digits, space, digits") << QByteArray("5 5") << qint64(-1);
}

void TestHttp1ResponseParser::chunkSize()
{
    QFETCH(QByteArray, line);
    QFETCH(qint64, size);
    const std::optional<qint64> parsed = Http1ResponseParser::parseChunkSize(line);
    // A refused line becomes -1, which no accepted size can equal because sizes are not negative.
    QCOMPARE(parsed.value_or(-1), size);
}

// Rows state the result after all bytes are fed and, if close is set, the end of input is
// signalled. A status of 0 means that no status line was accepted; a later fault leaves the parsed
// status in place.
void TestHttp1ResponseParser::framing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("close");     // the connection closes after the bytes
    QTest::addColumn<State>("state");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::addRow("content length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}") << false << State::Done << Fault::None << 200 << QByteArray("{}");
    QTest::addRow("content length zero")
        << QByteArray("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n") << false << State::Done << Fault::None << 201 << QByteArray();
    // The next row has the same bytes without the close: 2 of 10 bytes have arrived, which is a
    // failure only once no more can come.
    QTest::addRow("content length, close before the end")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{}") << true << State::Failed << Fault::CutShort << 200 << QByteArray("{}");
    QTest::addRow("content length, waiting for the rest")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{}") << false << State::Body << Fault::None << 200 << QByteArray("{}");
    QTest::addRow("content length not a number")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2x\r\n\r\n{}") << false << State::Failed << Fault::Malformed << 200 << QByteArray();
    QTest::addRow("two different content lengths")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}") << false << State::Failed << Fault::Malformed << 200 << QByteArray();
    // Repeated lengths are accepted when they agree; the row above shows that 2 and 3 together are
    // refused before any body is delivered.
    QTest::addRow("the same content length twice")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\n{}") << false << State::Done << Fault::None << 200 << QByteArray("{}");
    QTest::addRow("until close")
        << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"a\":1}") << true << State::Done << Fault::None << 200 << QByteArray("{\"a\":1}");
    QTest::addRow("until close, still open")
        << QByteArray("HTTP/1.1 200 OK\r\n\r\n{}") << false << State::Body << Fault::None << 200 << QByteArray("{}");
    // There is neither a length nor a close here, so the 204 status alone must end the answer;
    // otherwise the parser would wait for a body.
    QTest::addRow("no content")
        << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << State::Done << Fault::None << 204 << QByteArray();
    // Three heads in a row: 100 and 103 are passed over, and status and body come from the final
    // 200.
    QTest::addRow("interim answers skipped")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
                      "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}")
        << false << State::Done << Fault::None << 200 << QByteArray("{}");
    // Unlike 100 and 103, a 101 is not skipped, since what follows it would no longer be HTTP/1.1.
    QTest::addRow("switching protocols unasked")
        << QByteArray("HTTP/1.1 101 Switching Protocols\r\n\r\n") << false << State::Failed << Fault::Malformed << 101 << QByteArray();
    QTest::addRow("bare line feeds")
        << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\n{}") << false << State::Done << Fault::None << 200 << QByteArray("{}");
    QTest::addRow("no reason phrase")
        << QByteArray("HTTP/1.1 500\r\nContent-Length: 2\r\n\r\n{}") << false << State::Done << Fault::None << 500 << QByteArray("{}");
    QTest::addRow("HTTP/1.0")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n{}") << false << State::Done << Fault::None << 200 << QByteArray("{}");
    QTest::addRow("not HTTP")
        << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << false << State::Failed << Fault::Malformed << 0 << QByteArray();
    QTest::addRow("status not three digits")
        << QByteArray("HTTP/1.1 20 OK\r\n\r\n") << false << State::Failed << Fault::Malformed << 0 << QByteArray();
    QTest::addRow("header without a name")
        << QByteArray("HTTP/1.1 200 OK\r\n: x\r\n\r\n") << false << State::Failed << Fault::Malformed << 200 << QByteArray();
    // The close falls inside a header name, yet the status is already 200, because the status line
    // was complete.
    QTest::addRow("close in the head")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << true << State::Failed << Fault::CutShort << 200 << QByteArray();
    // With no bytes the feeding loop does nothing, so endOfInput() alone has to produce the
    // failure.
    QTest::addRow("close before any byte") << QByteArray() << true << State::Failed << Fault::CutShort << 0 << QByteArray();

    // Two chunks of 2 and 5 bytes join to the 7-byte body; the split falls inside the quoted key,
    // so chunk borders carry no meaning for the content.
    QTest::addRow("chunked")
        << kChunked + "2\r\n{\"\r\n5\r\na\":1}\r\n0\r\n\r\n" << false << State::Done << Fault::None << 200 << QByteArray("{\"a\":1}");
    QTest::addRow("chunked, extensions and trailers")
        << kChunked + "2;ext=1\r\n{\"\r\n3 ;q=\"x;y\"\r\na\":\r\n2\r\n1}\r\n0;end\r\nX-Checksum: abc\r\nOther: 2\r\n\r\n"
        << false << State::Done << Fault::None << 200 << QByteArray("{\"a\":1}");
    // The body is complete after 2 bytes although the length says 99, so the length must play no
    // part once chunked is given.
    QTest::addRow("chunked wins over a length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n")
        << false << State::Done << Fault::None << 200 << QByteArray("{}");
    QTest::addRow("chunked, waiting for the last chunk")
        << kChunked + "2\r\n{}\r\n" << false << State::Body << Fault::None << 200 << QByteArray("{}");
    QTest::addRow("chunked, no last chunk, close")
        << kChunked + "2\r\n{}\r\n" << true << State::Failed << Fault::CutShort << 200 << QByteArray("{}");
    // The zero chunk has arrived, but the blank line that ends the trailers has not, so the answer
    // still counts as cut short.
    QTest::addRow("chunked, trailer cut by the close")
        << kChunked + "2\r\n{}\r\n0\r\nX-A: 1\r\n" << true << State::Failed << Fault::CutShort << 200 << QByteArray("{}");
    // After the 2 declared bytes a line end is due, but the third byte is another brace. The two
    // good bytes were already delivered and stay in the body.
    QTest::addRow("chunk longer than its size")
        << kChunked + "2\r\n{}}\r\n0\r\n\r\n" << false << State::Failed << Fault::Malformed << 200 << QByteArray("{}");
    QTest::addRow("negative chunk size")
        << kChunked + "-5\r\nhello\r\n" << false << State::Failed << Fault::Malformed << 200 << QByteArray();
    QTest::addRow("negative size after a good chunk")
        << kChunked + "2\r\n{}\r\n-5\r\nhello\r\n" << false << State::Failed << Fault::Malformed << 200 << QByteArray("{}");
    QTest::addRow("empty size line")
        << kChunked + "\r\nhello\r\n" << false << State::Failed << Fault::Malformed << 200 << QByteArray();
    // Zeros are valid size digits and no line end follows, so only the length of the line can
    // cause the refusal. This keeps a peer from making the parser buffer without limit.
    QTest::addRow("endless size line")
        << kChunked + QByteArray(Http1ResponseParser::kMaxChunkLineBytes + 1, '0') << false << State::Failed << Fault::Malformed << 200 << QByteArray();
    // The status line and "X: " add 20 bytes to the filler, which puts the head past its limit
    // before any blank line.
    QTest::addRow("endless head")
        << "HTTP/1.1 200 OK\r\nX: " + QByteArray(Http1ResponseParser::kMaxHeadBytes, 'a') << false << State::Failed << Fault::Malformed << 200 << QByteArray();
    // A coding other than chunked gives no end mark, so the body runs to the close and is passed
    // on still encoded.
    QTest::addRow("other transfer coding: until close")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nxyz") << true << State::Done << Fault::None << 200 << QByteArray("xyz");
}

void TestHttp1ResponseParser::framing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, close);
    QFETCH(State, state);
    QFETCH(Fault, fault);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    // A new parser is used for each pass. QCOMPARE leaves the function on a mismatch, so the
    // bytewise pass runs only if the whole feed matched.
    for (bool byteByByte : { false, true }) {
        const Outcome outcome = run(bytes, close, byteByByte);
        QCOMPARE(outcome.state, state);
        QCOMPARE(outcome.fault, fault);
        QCOMPARE(outcome.status, status);
        QCOMPARE(outcome.body, body);
    }
}

// A connection is reusable only if the answer ended by its own framing, nothing followed it, and
// the version and Connection header allow it. HTTP/1.1 allows reuse by default, HTTP/1.0 only with
// keep-alive.
void TestHttp1ResponseParser::reuse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("close");
    QTest::addColumn<bool>("reusable");
    QTest::addRow("HTTP/1.1 with a length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}") << false << true;
    QTest::addRow("HTTP/1.1 chunked") << kChunked + "0\r\n\r\n" << false << true;
    // The capital C checks that the header value is compared without regard to case.
    QTest::addRow("Connection: close")
        << QByteArray("HTTP/1.1 200 OK\r\nConnection: Close\r\nContent-Length: 2\r\n\r\n{}") << false << false;
    QTest::addRow("HTTP/1.0") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n{}") << false << false;
    QTest::addRow("HTTP/1.0 keep-alive")
        << QByteArray("HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\n{}") << false << true;
    QTest::addRow("until close") << QByteArray("HTTP/1.1 200 OK\r\n\r\n{}") << true << false;
    // Fed bytewise, the answer is already complete when "e" arrives, so reusability must be
    // withdrawn after the end was reached.
    QTest::addRow("bytes after the end")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}extra") << false << false;
    QTest::addRow("unfinished") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n{}") << false << false;
}

void TestHttp1ResponseParser::reuse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, close);
    QFETCH(bool, reusable);
    QCOMPARE(run(bytes, close, false).reusable, reusable);
    QCOMPARE(run(bytes, close, true).reusable, reusable);
}

// A QCoreApplication is enough here, as nothing needs a display.
QTEST_GUILESS_MAIN(TestHttp1ResponseParser)
#include "tst_http1_response_parser.moc"
