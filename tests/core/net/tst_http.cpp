#include "net/http.h"
#include "test_env.h"
#include "test_server.h"

#include <QTest>
#include "run_task.h"

class TestHttp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decodesByCharset_data();
    void decodesByCharset();
    void recordsRequestBytes();
    void refusedConnectionThrows();
};

void TestHttp::decodesByCharset_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("expected");
    const QByteArray utf8 = QStringLiteral("caf\u00e9").toUtf8();
    QTest::addRow("utf-8 named") << utf8 << QByteArray("application/json; charset=utf-8")
                                 << QStringLiteral("caf\u00e9");
    QTest::addRow("none named: latin-1") << utf8 << QByteArray("application/json")
                                         << QString::fromLatin1(utf8);
    QTest::addRow("unknown: latin-1") << utf8 << QByteArray("text/plain; charset=x-nonsense")
                                      << QString::fromLatin1(utf8);
    QTest::addRow("quoted, upper case") << utf8 << QByteArray("text/plain; Charset=\"UTF-8\"")
                                        << QStringLiteral("caf\u00e9");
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
    Http::manager()->clearConnectionCache();
}

void TestHttp::refusedConnectionThrows()
{
    TestEnv env;
    quint16 port = 0;
    {
        TestServer closed;
        port = quint16(closed.port());
    }
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/x").arg(port));
    QVERIFY_THROWS_EXCEPTION(HttpError, runTask(Http::get(url)));
}

QTEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
