/*
 * Runs the HTTP client against servers on the loopback address and checks the bytes it sends, how
 * it reads answers, and which exception each kind of failure brings. The local servers work
 * through signals on the test's own thread, so they answer only while runTask() lets events be
 * handled. Data functions supply raw answers or timed steps, and the test functions feed them to a
 * server and compare the reply or the exception type. The timeout comes from the current settings
 * and has to be set before the request. Idle connections outlive a request, so many tests drop
 * them at the end and the connection-counting test also does so at the start.
 */
#include "net/http.h"
#include "raw_reply_server.h"
#include "test_env.h"
#include "test_server.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <type_traits>
#include "run_task.h"

class TestHttp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decodesByCharset_data();
    void decodesByCharset();
    void recordsRequestBytes();
    void requestBytesOnTheWire_data();
    void requestBytesOnTheWire();
    void refusedConnectionThrows();
    void noCookiesKeptOrSent();
    void standardReasonPhrase_data();
    void standardReasonPhrase();
    void missingReasonPhraseIsFilledIn();
    void cutShortBodyIsAFailure_data();
    void cutShortBodyIsAFailure();
    void inactivityEndsARequest_data();
    void inactivityEndsARequest();
    void bodyCapEndsTheTransfer_data();
    void bodyCapEndsTheTransfer();
    void stopEndsQuietly_data();
    void stopEndsQuietly();
    void gzipIsNotRequested();
    void badChunkHeadThenCloseFailsAtOnce_data();
    void badChunkHeadThenCloseFailsAtOnce();
    void keepAliveReusesAConnection_data();
    void keepAliveReusesAConnection();
};

namespace {
// A loopback server that answers every request with a script: pieces of raw bytes, each after a
// pause; then it closes the connection or keeps it open without sending more.
class ScriptedServer : public QObject
{
public:
    // The pause counts from the write of the step before, not from the request, so pauses add up
    // along the script.
    struct Step
    {
        int pauseMs = 0;
        QByteArray bytes;
    };
    ScriptedServer(QList<Step> steps, bool closeAtEnd) : m_steps(std::move(steps)), m_closeAtEnd(closeAtEnd)
    {
        // With no port given the system picks a free one, so url() is usable once the constructor
        // has run.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    // A request can arrive in several reads, each with its own signal. The
                    // property makes the script play once per connection; without it a second read
                    // would start the script again and mix its bytes into the answer.
                    if (!socket->property("answered").toBool()) {
                        socket->setProperty("answered", true);
                        play(socket, 0);
                    }
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(m_server.serverPort())); }
    int connections = 0;

private:
    void play(QTcpSocket *socket, int index)
    {
        // An empty script gets here at once: the server then stays silent or closes straight after
        // the request, depending on m_closeAtEnd.
        if (index == m_steps.size()) {
            // disconnectFromHost() sends the bytes still waiting before it closes. If the
            // connection is kept open instead, the client sees only silence, which the timeout and
            // stop tests rely on.
            if (m_closeAtEnd)
                socket->disconnectFromHost();
            return;
        }
        // The socket can be destroyed during the pause, and the QPointer then reads as null. The
        // timer is bound to this server as well, so it does not fire after the server is gone.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(m_steps.at(index).pauseMs, this, [this, guard, index] {
            if (!guard)
                return;
            guard->write(m_steps.at(index).bytes);
            play(guard, index + 1);
        });
    }

    QTcpServer m_server;
    QList<Step> m_steps;
    bool m_closeAtEnd;
};
using Steps = QList<ScriptedServer::Step>;

// A loopback server that answers every request on a connection in turn (the body counts the
// requests answered so far), and counts the connections; it can close them in ways servers do.
class KeepAliveServer : public QObject
{
public:
    // AnswerClose announces the close in a header, CloseWhenIdle closes after the answer without
    // announcing it. DropSecond closes on the second request of a connection and DropAll on the
    // first, both without answering.
    enum Behaviour { Keep, AnswerClose, CloseWhenIdle, DropSecond, DropAll };
    explicit KeepAliveServer(Behaviour behaviour) : m_behaviour(behaviour)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                // The "buffer" and "served" properties live on the socket, so they disappear with
                // the connection and a new one starts counting at zero.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/k").arg(m_server.serverPort())); }
    int connections = 0;

private:
    void read(QTcpSocket *socket)
    {
        // A request may come in pieces, so what an earlier read left over is put in front of the
        // new bytes.
        QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        // One read can also hold more than one request; the loop answers those that are complete
        // and leaves the rest in the buffer.
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                break;
            // The match depends on upper and lower case, which works because the client spells the
            // header this way. A GET has no such header: the capture is empty, converts to 0, and
            // the request ends at the blank line.
            static const QRegularExpression length(QStringLiteral("Content-Length: (\\d+)"));
            const qsizetype bodySize = length.match(QString::fromLatin1(buffer.left(end))).captured(1).toLongLong();
            // With the blank line found at 100 and a body of 2 bytes, the request is complete at
            // 106 bytes: 100 for the head, 4 for the two line ends and 2 for the body.
            if (buffer.size() < end + 4 + bodySize)
                break;
            buffer.remove(0, end + 4 + bodySize);
            // This count belongs to one connection, while m_answered runs over all of them.
            // DropSecond needs the first, the number in the body the second.
            const int onThisConnection = socket->property("served").toInt() + 1;
            socket->setProperty("served", onThisConnection);
            // A dropped request does not raise m_answered, so when the client sends it again the
            // answer carries the number the test expects.
            if (m_behaviour == DropAll || (m_behaviour == DropSecond && onThisConnection == 2)) {
                socket->disconnectFromHost();
                return;
            }
            const QByteArray body = "{\"n\":" + QByteArray::number(++m_answered) + "}";
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\n"
                          + (m_behaviour == AnswerClose ? "Connection: close\r\n" : "") + "\r\n" + body);
            // The answer written above still goes out before the connection closes.
            if (m_behaviour == AnswerClose || m_behaviour == CloseWhenIdle) {
                socket->disconnectFromHost();
                return;
            }
        }
        socket->setProperty("buffer", buffer);
    }

    QTcpServer m_server;
    Behaviour m_behaviour;
    int m_answered = 0;
};

// Changes the settings held by the test environment and makes them current, so requests started
// afterwards use this timeout.
void setTimeoutSeconds(TestEnv &env, int seconds)
{
    env.settings.requestTimeoutSeconds = seconds;
    Settings::setCurrent(env.settings);
}
} // namespace
// Allows Steps to be a column type in the test tables. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Steps)

void TestHttp::decodesByCharset_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("expected");
    // The last letter takes two bytes in UTF-8. Read as Latin-1 they become two characters, giving
    // 5 instead of 4 in all, so the rows can tell the two decodings apart.
    const QByteArray utf8 = QStringLiteral("caf\u00e9").toUtf8();
    QTest::addRow("utf-8 named") << utf8 << QByteArray("application/json; charset=utf-8")
                                 << QStringLiteral("caf\u00e9");
    QTest::addRow("none named: latin-1") << utf8 << QByteArray("application/json")
                                         << QString::fromLatin1(utf8);
    QTest::addRow("unknown: latin-1") << utf8 << QByteArray("text/plain; charset=x-nonsense")
                                      << QString::fromLatin1(utf8);
    // Neither the upper-case letters nor the quotes around the value may keep the charset from
    // being recognised.
    QTest::addRow("quoted, upper case") << utf8 << QByteArray("text/plain; Charset=\"UTF-8\"")
                                        << QStringLiteral("caf\u00e9");
    // A single 0xE9 byte is not valid UTF-8, so getting the accented letter shows that Latin-1 was
    // used.
    QTest::addRow("no header") << QByteArray("\xe9") << QByteArray() << QStringLiteral("\u00e9");
}

void TestHttp::decodesByCharset()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, expected);
    QCOMPARE(Http::decodeBody(body, contentType), expected);
}

void TestHttp::recordsRequestBytes()
{
    TestEnv env;
    TestServer server;
    // Status 410 is an error for the caller to judge, not a failed transfer: the request must
    // return a reply with phrase and body, not throw.
    TestServer::Response answer = TestServer::text("gone", "text/plain", 410);
    server.on("POST", "/echo", answer);
    const QUrl url = Http::exactUrl(server.baseUrl() + QStringLiteral("/echo?k=a b&x=%41"));
    const HttpReply reply = runTask(Http::post(url, "{\"a\":1}", "application/json"));
    QCOMPARE(reply.status, 410);
    QCOMPARE(reply.reasonPhrase, QByteArray("Gone"));
    QCOMPARE(reply.body, QByteArray("gone"));
    const auto requests = server.requestsTo("/echo");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].body, QByteArray("{\"a\":1}"));
    QCOMPARE(requests[0].header("content-type"), QByteArray("application/json"));
    // The connection cache is shared by the whole program. Dropping it keeps a later test from
    // picking up a connection to this server, which is about to go away.
    Http::manager()->clearConnectionCache();
}

// What each kind of request puts on the wire, byte for byte: the services (and the tests of every
// caller) see exactly these request lines, header names, order and values.
void TestHttp::requestBytesOnTheWire_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QString>("target"); // appended to the server's address
    QTest::addColumn<QByteArray>("expected"); // PORT, BOUNDARY and LANGUAGE stand for their values
    // The shared end of each request head, with the blank line that closes it. Content headers
    // come before this part, so rows with a body insert them in front of it.
    const QByteArray tail = "Connection: Keep-Alive\r\nAccept-Language: LANGUAGE\r\nUser-Agent: Mozilla/5.0\r\n\r\n";
    // The space and the accented letter are percent-encoded. %41 is sent as a plain A, while %2F
    // stays encoded, so an encoded slash does not turn into a real one.
    QTest::addRow("get, query as given")
        << QByteArray("get") << QStringLiteral("/a/b?k=a b&x=%41&y=\u00e9&z=%2F")
        << "GET /a/b?k=a%20b&x=A&y=%C3%A9&z=%2F HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n"
           "Accept-Encoding: identity\r\n" + tail;
    QTest::addRow("get, no path") << QByteArray("get") << QString()
                                  << "GET / HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAccept-Encoding: identity\r\n" + tail;
    // The dot segment is resolved before sending, so "/p/../q" goes out as "/q".
    QTest::addRow("post, dot segments and query")
        << QByteArray("post") << QStringLiteral("/p/../q?z=1")
        << "POST /q?z=1 HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAccept-Encoding: identity\r\n"
           "Content-Type: application/json\r\nContent-Length: 7\r\n" + tail + "{\"a\":1}";
    // An empty body still has its length and content type sent.
    QTest::addRow("post, empty body")
        << QByteArray("post empty") << QStringLiteral("/p")
        << "POST /p HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAccept-Encoding: identity\r\n"
           "Content-Type: application/json\r\nContent-Length: 0\r\n" + tail;
    QTest::addRow("streaming post")
        << QByteArray("stream") << QStringLiteral("/s")
        << "POST /s HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAccept-Encoding: identity\r\n"
           "Content-Type: application/json\r\nContent-Length: 2\r\n" + tail + "{}";
    QTest::addRow("multipart")
        << QByteArray("multipart") << QStringLiteral("/m")
        << "POST /m HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAccept-Encoding: identity\r\n"
           "Content-Type: multipart/form-data; boundary=\"BOUNDARY\"\r\nMIME-Version: 1.0\r\n"
           "Content-Length: 354\r\n" + tail +
           "--BOUNDARY\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
           "--BOUNDARY\r\nContent-Disposition: form-data; name=\"b\xc3\xa9\"\r\n\r\nx\r\ny\xe2\x82\xac\r\n"
           "--BOUNDARY\r\nContent-Disposition: form-data; name=\"e\"\r\n\r\n\r\n"
           "--BOUNDARY--\r\n";
    // With no fields only the closing line remains: 47 characters of boundary, four dashes and the
    // line end make 53.
    QTest::addRow("multipart, no fields")
        << QByteArray("multipart none") << QStringLiteral("/m")
        << "POST /m HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nAccept-Encoding: identity\r\n"
           "Content-Type: multipart/form-data; boundary=\"BOUNDARY\"\r\nMIME-Version: 1.0\r\n"
           "Content-Length: 53\r\n" + tail + "--BOUNDARY--\r\n";
}

void TestHttp::requestBytesOnTheWire()
{
    QFETCH(QByteArray, kind);
    QFETCH(QString, target);
    QFETCH(QByteArray, expected);
    TestEnv env;
    RawReplyServer server([](const TestServer::Request &) {
        RawReplyServer::Script script;
        script.steps = { { 0, RawReplyServer::answer(200, "application/json", "{}") } };
        return script;
    });
    const QUrl url = Http::exactUrl(server.baseUrl() + target);
    if (kind == "get")
        runTask(Http::get(url));
    else if (kind == "post")
        runTask(Http::post(url, "{\"a\":1}", "application/json"));
    else if (kind == "post empty")
        runTask(Http::post(url, "", "application/json"));
    else if (kind == "stream")
        runTask(Http::postStreaming(url, "{}", "application/json", {}, [](QByteArrayView) { return true; }));
    else if (kind == "multipart")
        runTask(Http::postMultipart(url, { { QStringLiteral("a"), QStringLiteral("1") },
                                           { QStringLiteral("b\u00e9"), QStringLiteral("x\r\ny\u20ac") },
                                           { QStringLiteral("e"), QString() } }));
    else
        runTask(Http::postMultipart(url, {}));
    QCOMPARE(server.requests.size(), 1);
    const QByteArray raw = server.requests.first().raw;
    // The boundary is random: "boundary_.oOo._" and 32 base64 characters.
    static const QRegularExpression boundary(QStringLiteral("boundary_\\.oOo\\._[A-Za-z0-9+/]{32}"));
    // Latin-1 maps each byte to one character, so the search works even though the body contains
    // UTF-8.
    const QRegularExpressionMatch found = boundary.match(QString::fromLatin1(raw));
    QByteArray wanted = expected;
    wanted.replace("PORT", QByteArray::number(url.port()));
    // One boundary is put in at each place, so the test fails if the header and the delimiters in
    // the body disagree. Requests without a multipart body have no match and no placeholder to
    // replace.
    if (found.hasMatch())
        wanted.replace("BOUNDARY", found.captured().toLatin1());
    // Qt's rule for the language header, pinned for the locales tests run under.
    const QString system = QLocale::system().name();
    // For a locale outside the list, such as fr_FR, the last branch gives "fr-FR,en,*".
    const QByteArray language = system == QLatin1String("C") ? QByteArray("en,*")
        : system == QLatin1String("en_US")                   ? QByteArray("en-US,*")
        : system == QLatin1String("de_DE")                   ? QByteArray("de-DE,en,*")
                                                             : QString(system).replace(u'_', u'-').toLatin1() + ",en,*";
    wanted.replace("LANGUAGE", language);
    QCOMPARE(raw, wanted);
}

void TestHttp::refusedConnectionThrows()
{
    TestEnv env;
    // The inner block starts a server just to learn a port and then destroys it, so nothing
    // listens there when the request is made.
    quint16 port = 0;
    {
        TestServer closed;
        port = quint16(closed.port());
    }
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/x").arg(port));
    QVERIFY_THROWS_EXCEPTION(HttpError, runTask(Http::get(url)));
}

void TestHttp::noCookiesKeptOrSent()
{
    TestServer server;
    TestServer::Response withCookie = TestServer::json("{}");
    // The first cookie is valid for the whole host, so a client that keeps cookies would send it
    // with the request to "/logout".
    withCookie.headers = { { "Set-Cookie", "session=abc123; Path=/" }, { "Set-Cookie", "other=1" } };
    server.on("GET", "/first", withCookie);
    server.on("GET", "/logout", TestServer::json("{}"));
    runTask(Http::get(QUrl(server.baseUrl() + QStringLiteral("/first"))));
    runTask(Http::get(QUrl(server.baseUrl() + QStringLiteral("/logout"))));
    const auto later = server.requestsTo("/logout");
    // This check comes first because first() on an empty list is not allowed.
    QCOMPARE(later.size(), 1);
    QVERIFY2(!later.first().headers.contains("cookie"), later.first().header("cookie").constData());
    Http::manager()->clearConnectionCache();
}

void TestHttp::standardReasonPhrase_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("phrase");
    QTest::addRow("200") << 200 << QByteArray("OK");
    QTest::addRow("201") << 201 << QByteArray("Created");
    QTest::addRow("301") << 301 << QByteArray("Moved Permanently");
    QTest::addRow("400") << 400 << QByteArray("Bad Request");
    QTest::addRow("401") << 401 << QByteArray("Unauthorized");
    QTest::addRow("403") << 403 << QByteArray("Forbidden");
    QTest::addRow("404") << 404 << QByteArray("Not Found");
    // This is the newer wording of the HTTP standard; older lists say "Payload Too Large".
    QTest::addRow("413") << 413 << QByteArray("Content Too Large");
    QTest::addRow("429") << 429 << QByteArray("Too Many Requests");
    QTest::addRow("500") << 500 << QByteArray("Internal Server Error");
    QTest::addRow("502") << 502 << QByteArray("Bad Gateway");
    QTest::addRow("503") << 503 << QByteArray("Service Unavailable");
    QTest::addRow("504") << 504 << QByteArray("Gateway Timeout");
    // An unknown status gives an empty phrase, not an invented one.
    QTest::addRow("unknown code") << 599 << QByteArray();
    QTest::addRow("zero") << 0 << QByteArray();
}

void TestHttp::standardReasonPhrase()
{
    QFETCH(int, status);
    QFETCH(QByteArray, phrase);
    QCOMPARE(Http::standardReasonPhrase(status), phrase);
}

void TestHttp::missingReasonPhraseIsFilledIn()
{
    // A status line without a phrase, as an HTTP/2 reply reaches Qt.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            // The status line ends right after the number, so the phrase in the reply can only
            // come from the client's own table.
            socket->write("HTTP/1.1 500\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                          "Connection: close\r\n\r\n{}");
            socket->disconnectFromHost();
        });
    });
    const HttpReply reply =
        runTask(Http::get(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(server.serverPort()))));
    QCOMPARE(reply.status, 500);
    QCOMPARE(reply.reasonPhrase, QByteArray("Internal Server Error"));
    Http::manager()->clearConnectionCache();
}

void TestHttp::cutShortBodyIsAFailure_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("complete");
    QTest::addRow("whole body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}") << true;
    // Qt reports these statuses as errors too; each is still a whole answer.
    for (const char *status : { "400 Bad Request", "401 Unauthorized", "403 Forbidden", "404 Not Found",
                                "407 Proxy Authentication Required", "409 Conflict", "429 Too Many Requests",
                                "500 Internal Server Error", "503 Service Unavailable" })
        QTest::addRow("status %s, whole body", status)
            << QByteArray("HTTP/1.1 ") + status + "\r\nContent-Length: 2\r\n\r\n{}" << true;
    // Promises 100 bytes, sends 12 and closes. The status is 200, so only the missing bytes show
    // that the answer is incomplete.
    QTest::addRow("body cut short")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"choices\":[") << false;
}

void TestHttp::cutShortBodyIsAFailure()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, complete);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, answer] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, answer] {
            socket->readAll();
            socket->write(answer);
            socket->disconnectFromHost(); // the connection ends where the answer ends
        });
    });
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/x").arg(server.serverPort()));
    // A body cut short must throw, not come back as a reply, because the caller could not tell
    // half an answer from a whole one.
    if (complete)
        QCOMPARE(runTask(Http::get(url)).body, QByteArray("{}"));
    else
        QVERIFY_THROWS_EXCEPTION(HttpError, runTask(Http::get(url)));
    Http::manager()->clearConnectionCache();
}

void TestHttp::inactivityEndsARequest_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<bool>("completes");
    // The length of 11 matches {"a":"bcd"}, the body that the completing row puts together from
    // its pieces.
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n";
    QTest::addRow("no answer at all") << Steps {} << false;
    QTest::addRow("headers, then silence") << Steps { { 0, head } } << false;
    // Only 5 of the 11 bytes arrive. The timeout must also watch the time after the first data,
    // not just the wait for the head.
    QTest::addRow("half the body, then silence") << Steps { { 0, head + "{\"a\":" } } << false;
    // The answer is complete and correct, but its first byte comes after 1.6 s of silence and the
    // limit is 1 s.
    QTest::addRow("answer after a pause longer than the timeout")
        << Steps { { 1600, head + "{\"a\":\"bcd\"}" } } << false;
    // Five pieces 600 ms apart: 3 s in all, longer than the timeout, but never silent that long.
    QTest::addRow("slow but flowing")
        << Steps { { 600, head }, { 600, "{\"a\"" }, { 600, ":\"b" }, { 600, "cd\"" }, { 600, "}" } } << true;
}

void TestHttp::inactivityEndsARequest()
{
    QFETCH(Steps, steps);
    QFETCH(bool, completes);
    TestEnv env;
    setTimeoutSeconds(env, 1);
    // The connection stays open after the script, so a request that ends was ended by the client's
    // timeout and not by a close.
    ScriptedServer server(steps, false);
    if (completes) {
        QCOMPARE(runTask(Http::get(server.url())).body, QByteArray("{\"a\":\"bcd\"}"));
    } else {
        // The exception is caught by hand because its message is checked too; it must name the
        // number of seconds from the settings.
        try {
            runTask(Http::get(server.url()));
            QFAIL("the request did not time out");
        } catch (const HttpTimeout &timeout) {
            QCOMPARE(QString::fromUtf8(timeout.what()), QStringLiteral("The server sent nothing for 1 seconds"));
        }
    }
    Http::manager()->clearConnectionCache();
}

void TestHttp::bodyCapEndsTheTransfer_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<bool>("completes");
    // Together with body1001 this tests both sides of the 1000-byte cap: exactly at the cap
    // passes, one byte more fails.
    const QByteArray body1000(1000, 'x');
    const QByteArray body1001(1001, 'x');
    QTest::addRow("at the cap") << Steps { { 0, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + body1000 } } << true;
    // The announced length alone has to end the request. No body follows, so a client that only
    // counts received bytes would wait here until the timeout.
    QTest::addRow("announced over the cap, nothing sent")
        << Steps { { 0, "HTTP/1.1 200 OK\r\nContent-Length: 50000000\r\n\r\n" } } << false;
    QTest::addRow("one byte over the cap")
        << Steps { { 0, "HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\n" + body1001 } } << false;
    // 3e8 is hexadecimal for 1000: the first chunk just reaches the cap and the second takes the
    // body to 2000. With no length in the head, only counting the received bytes reveals it.
    QTest::addRow("chunked, no length, growing past the cap")
        << Steps { { 0, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" },
                   { 10, "3e8\r\n" + body1000 + "\r\n" },
                   { 10, "3e8\r\n" + body1000 + "\r\n" } }
        << false;
    // The server in this test does not really close, so the end of the connection cannot end the
    // request before the cap does.
    QTest::addRow("until close, no length, past the cap")
        << Steps { { 0, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" }, { 10, body1000 }, { 10, body1000 } }
        << false;
}

void TestHttp::bodyCapEndsTheTransfer()
{
    QFETCH(Steps, steps);
    QFETCH(bool, completes);
    TestEnv env;
    setTimeoutSeconds(env, 5);
    ScriptedServer server(steps, false);
    Http::Options options;
    options.maxBodyBytes = 1000;
    if (completes)
        QCOMPARE(runTask(Http::get(server.url(), options)).body.size(), 1000);
    else
        QVERIFY_THROWS_EXCEPTION(HttpTooLarge, runTask(Http::get(server.url(), options)));
    Http::manager()->clearConnectionCache();
}

void TestHttp::stopEndsQuietly_data()
{
    QTest::addColumn<int>("stopAfterMs"); // -1: stopped before the request is made
    QTest::addColumn<int>("connections");
    // A stop that comes first must prevent the request altogether, so the server may not see even
    // a connection.
    QTest::addRow("stopped before the request") << -1 << 0;
    QTest::addRow("stopped while waiting") << 200 << 1;
}

void TestHttp::stopEndsQuietly()
{
    QFETCH(int, stopAfterMs);
    QFETCH(int, connections);
    TestEnv env;
    setTimeoutSeconds(env, 30);
    // With an empty script the server never answers, which leaves the stop as the way for the
    // request to end before the timeout.
    ScriptedServer server({}, false);
    Http::Options options;
    // The stop object is shared: the test keeps a pointer to it in the options and can trigger it
    // while the request is running.
    options.stop = std::make_shared<RequestStop>();
    // The timer uses the stop object as its context and fires while runTask() is handling events,
    // 200 ms into the wait.
    if (stopAfterMs < 0)
        options.stop->stop();
    else
        QTimer::singleShot(stopAfterMs, options.stop.get(), &RequestStop::stop);
    QElapsedTimer clock;
    clock.start();
    QVERIFY_THROWS_EXCEPTION(RequestStopped, runTask(Http::get(server.url(), options)));
    QVERIFY(clock.elapsed() < 10000); // long before the 30 s timeout
    // Gives the server time to notice a connection that was still on its way, so that the count of
    // 0 means none was made.
    QTest::qWait(50);
    QCOMPARE(server.connections, connections);
    // A stop is not a transfer failure: callers that report failures never see it as one.
    QVERIFY((!std::is_base_of_v<HttpError, RequestStopped>));
    Http::manager()->clearConnectionCache();
}

void TestHttp::gzipIsNotRequested()
{
    TestEnv env;
    TestServer server;
    server.on("GET", "/plain", TestServer::json("{}"));
    runTask(Http::get(QUrl(server.baseUrl() + QStringLiteral("/plain"))));
    // "identity" asks for an uncompressed body.
    QCOMPARE(server.requestsTo("/plain").first().header("Accept-Encoding"), QByteArray("identity"));
}


void TestHttp::badChunkHeadThenCloseFailsAtOnce_data()
{
    // A chunked body whose chunk head cannot be read, then the connection closes: the answer is
    // broken, and nothing more can come, so waiting for the request timeout only delays the
    // failure the user will see anyway.
    QTest::addColumn<QByteArray>("answer");  // everything the server sends before it closes
    QTest::addColumn<bool>("streamed");      // asked for with a stream reader
    QTest::addColumn<QByteArray>("body");    // what a whole answer brings; null: it must fail
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                               "Transfer-Encoding: chunked\r\n\r\n";
    const QByteArray events = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                              "Transfer-Encoding: chunked\r\n\r\n";
    // A null array marks the rows that must fail. It differs from an empty one, which could be a
    // valid body.
    const QByteArray broken;
    QTest::addRow("negative size") << chunked + "-5\r\nhello\r\n" << false << broken;
    QTest::addRow("negative size, no data") << chunked + "-5\r\n" << false << broken;
    // The good chunk already holds a whole JSON value, yet the bad head after it must still make
    // the request fail.
    QTest::addRow("negative size after a good chunk") << chunked + "2\r\n{}\r\n-5\r\nhello\r\n" << false << broken;
    // As a number this is zero and would look like the last chunk, so a lenient number parser
    // would accept the answer. A size may contain hexadecimal digits only, and the plus sign below
    // fails for the same reason.
    QTest::addRow("minus zero") << chunked + "-0\r\n\r\n" << false << broken;
    QTest::addRow("plus sign") << chunked + "+5\r\nhello\r\n" << false << broken;
    QTest::addRow("not hex") << chunked + "zz\r\nhello\r\n" << false << broken;
    QTest::addRow("empty size line") << chunked + "\r\nhello\r\n" << false << broken;
    // The value must be rejected as too large, not wrapped round to a smaller size.
    QTest::addRow("size larger than 64 bits") << chunked + "1ffffffffffffffffff\r\nhello\r\n" << false << broken;
    QTest::addRow("size line without an end") << chunked + "5" << false << broken;
    // The digit could be the start of a longer number, so a size counts only once its line has
    // ended.
    QTest::addRow("size line cut by the close") << chunked + "2\r\n{}\r\n1" << false << broken;
    QTest::addRow("spaces for a size") << chunked + "   \r\nhello\r\n" << false << broken;
    // The size is hexadecimal: 10 announces 16 bytes, and 5 arrive.
    QTest::addRow("data shorter than the size") << chunked + "10\r\nhello" << false << broken;
    // The data looks complete, but without the chunk of size zero the client cannot know that
    // nothing is missing.
    QTest::addRow("no last chunk") << chunked + "2\r\n{}\r\n" << false << broken;
    QTest::addRow("content length longer than the data")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 10\r\n\r\n{}")
        << false << broken;
    // The chunks of 2, 3 and 2 bytes join to {"a":1}. What follows the semicolon in a size line is
    // skipped, even a quoted semicolon, and the trailer line is not part of the body.
    QTest::addRow("chunk extensions and trailers: whole")
        << chunked + "2;ext=1\r\n{\"\r\n3 ;q=\"x;y\"\r\na\":\r\n2\r\n1}\r\n0;end\r\nX-Checksum: abc\r\n\r\n"
        << false << QByteArray("{\"a\":1}");
    // The first event is complete at 10 bytes (a). The second chunk announces 20 bytes (14) and
    // brings 10, so the request must fail although one event was already delivered.
    QTest::addRow("event stream cut mid-chunk")
        << events + "a\r\ndata: {}\n\n\r\n14\r\ndata: {\"a\"" << true << broken;
    QTest::addRow("event stream: whole")
        << events + "a\r\ndata: {}\n\n\r\n0\r\n\r\n" << true << QByteArray("data: {}\n\n");
}

void TestHttp::badChunkHeadThenCloseFailsAtOnce()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, streamed);
    QFETCH(QByteArray, body);
    TestEnv env;
    setTimeoutSeconds(env, 30);
    // The server closes after the answer. That close is what must end the wait, long before the 30
    // s timeout.
    ScriptedServer server({ { 0, answer } }, true);
    QByteArray pieces;
    // Both ways of asking return a reply, so the checks below are shared. The streamed one also
    // collects its data piece by piece, and that collection is what gets compared.
    const auto ask = [&] {
        if (!streamed)
            return runTask(Http::get(server.url()));
        return runTask(Http::postStreaming(server.url(), "{}", "application/json", {},
                                           [&pieces](QByteArrayView piece) {
                                               pieces += piece.toByteArray();
                                               return true;
                                           }));
    };
    QElapsedTimer clock;
    clock.start();
    try {
        const HttpReply reply = ask();
        // Getting a reply is right only for the rows that name a body.
        QVERIFY2(!body.isNull(), "a broken body was taken as an answer");
        QCOMPARE(streamed ? pieces : reply.body, body);
    } catch (const HttpTimeout &) {
        // The timeout has its own handler ahead of the general one, so that waiting it out is not
        // mistaken for the quick failure wanted here.
        QFAIL("the client waited for the request timeout");
    } catch (const HttpError &error) {
        // For a row with a whole body any failure is wrong, and its message is printed.
        QVERIFY2(body.isNull(), error.what());
        QVERIFY(clock.elapsed() < 10000);
        // A head came: the server answered, the body is what broke.
        QVERIFY(!dynamic_cast<const HttpUnreachable *>(&error));
    }
    Http::closeIdleConnections();
}

void TestHttp::keepAliveReusesAConnection_data()
{
    // The enum is passed as a plain int and cast back in the test, which avoids registering it as
    // a column type.
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<int>("connections"); // for three requests in a row
    QTest::addColumn<bool>("answered");
    QTest::addRow("kept open: one connection") << int(KeepAliveServer::Keep) << 1 << true;
    QTest::addRow("answer says close: one each") << int(KeepAliveServer::AnswerClose) << 3 << true;
    // The close is not announced in the answer, so the client must notice it while the connection
    // is idle and open a new one for the next request.
    QTest::addRow("closed while idle: a fresh one") << int(KeepAliveServer::CloseWhenIdle) << 3 << true;
    // The server drops a reused connection as the request arrives, unanswered: the request is
    // sent once more on a fresh connection.
    QTest::addRow("closed on the next request: sent again") << int(KeepAliveServer::DropSecond) << 3 << true;
    // A fresh connection that ends unanswered is not tried again.
    QTest::addRow("never answered: no second try") << int(KeepAliveServer::DropAll) << 1 << false;
}

void TestHttp::keepAliveReusesAConnection()
{
    QFETCH(int, behaviour);
    QFETCH(int, connections);
    QFETCH(bool, answered);
    TestEnv env;
    setTimeoutSeconds(env, 30);
    // Leftover connections from earlier tests are dropped first, so the reuse seen here starts
    // from a clean state.
    Http::closeIdleConnections();
    KeepAliveServer server { KeepAliveServer::Behaviour(behaviour) };
    if (answered) {
        for (int i = 0; i < 3; ++i) {
            // The body carries the running number of the answer. If a request were answered twice,
            // the next number would be one too high and the comparison would fail.
            QCOMPARE(runTask(Http::post(server.url(), "{}", "application/json")).body, QByteArray("{\"n\":") + QByteArray::number(i + 1) + "}");
            QTest::qWait(50); // lets a close by the server arrive while the connection is idle
        }
    } else {
        // No head ever arrived, so the failure is HttpUnreachable, the type that a broken body
        // must not bring in the chunk test above.
        QVERIFY_THROWS_EXCEPTION(HttpUnreachable, runTask(Http::get(server.url())));
    }
    QCOMPARE(server.connections, connections);
    Http::closeIdleConnections();
}

QTEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
