/*
 * Sends a real HTTPS request to a TLS server in the same process and checks that the trust
 * settings decide whether it is answered. Each row may add the server's self-signed certificate to
 * the process-wide default configuration, then starts a TlsServer and requests a URL on its port.
 * Client and server share the thread, so the server's handlers run only while runTask lets events
 * through. The default configuration is shared state and must be put back after each row.
 */
#include "net/http.h"
#include "run_task.h"
#include "test_env.h"

#include <QFile>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>

// Requests to https:// addresses without a proxy: the certificate is checked as Qt checks it by
// default, and HTTP/1.1 is the one protocol offered.
class TestHttps : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void certificateDecides_data();
    void certificateDecides();
};

namespace {
// Gives empty bytes if the file can't be opened; initTestCase() turns that into a clear failure
// for the certificate.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(QUILLMATE_TLS_FIXTURES "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A TLS server on loopback with a certificate for localhost and 127.0.0.1 that offers HTTP/2
// before HTTP/1.1, answers one request per connection and notes the protocol agreed on.
class TlsServer : public QObject
{
public:
    TlsServer()
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(fixture("localhost.crt")));
        configuration.setPrivateKey(QSslKey(fixture("localhost.key"), QSsl::Rsa));
        configuration.setAllowedNextProtocols({ QByteArrayLiteral("h2"), QByteArrayLiteral("http/1.1") });
        m_server.setSslConfiguration(configuration);
        // No port is given, so the system picks a free one and port() reports it.
        m_server.listen(QHostAddress::LocalHost);
        // QSslServer emits this signal after the TLS handshake, so the negotiated protocol is
        // already known inside the handler.
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (auto *socket = qobject_cast<QSslSocket *>(m_server.nextPendingConnection())) {
                protocol = socket->sslConfiguration().nextNegotiatedProtocol();
                connect(socket, &QSslSocket::readyRead, socket, [socket] {
                    // A request may arrive in several pieces, so they are gathered in a property
                    // of the socket until the blank line that ends the head.
                    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
                    socket->setProperty("buffer", buffer);
                    if (!buffer.contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 12\r\n"
                                  "Connection: close\r\n\r\n{\"tls\":true}");
                    // Pending data is still written before the connection closes.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QByteArray protocol;

private:
    QSslServer m_server;
};
} // namespace

void TestHttps::initTestCase()
{
    // A skip or failure here keeps the other tests from running.
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS backend");
    QVERIFY(!QSslCertificate(fixture("localhost.crt")).isNull());
}

void TestHttps::certificateDecides_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("trusted"); // the certificate's issuer is among the trusted ones
    QTest::addColumn<bool>("answered");
    QTest::addRow("trusted, by name") << QStringLiteral("localhost") << true << true;
    QTest::addRow("trusted, by address") << QStringLiteral("127.0.0.1") << true << true;
    QTest::addRow("self-signed, not trusted") << QStringLiteral("localhost") << false << false;
}

void TestHttps::certificateDecides()
{
    QFETCH(QString, host);
    QFETCH(bool, trusted);
    QFETCH(bool, answered);
    TestEnv env;
    Http::closeIdleConnections();
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    // A guard is used because QCOMPARE and QFAIL return early. Without it the added certificate
    // would stay trusted and the last row, which expects a refusal, would be answered.
    const auto restore = qScopeGuard([before] {
        QSslConfiguration::setDefaultConfiguration(before);
        Http::closeIdleConnections();
    });
    // The certificate is self-signed, so it is its own issuer and adding it as a CA completes the
    // chain. This must happen before the request opens its connection.
    if (trusted) {
        QSslConfiguration withCa = before;
        withCa.addCaCertificate(QSslCertificate(fixture("localhost.crt")));
        QSslConfiguration::setDefaultConfiguration(withCa);
    }
    TlsServer server;
    const QUrl url(QStringLiteral("https://%1:%2/x").arg(host).arg(server.port()));
    if (answered) {
        const HttpReply reply = runTask(Http::get(url));
        QCOMPARE(reply.body, QByteArray("{\"tls\":true}"));
        // The server lists h2 first, so a client that offered it as well would not end up with
        // http/1.1.
        QCOMPARE(server.protocol, QByteArray("http/1.1"));
    } else {
        try {
            runTask(Http::get(url));
            QFAIL("an untrusted certificate was accepted");
        } catch (const HttpUnreachable &error) {
            // The text tells a failed TLS setup from other causes of HttpUnreachable, such as a
            // refused connection.
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("The secure connection could not be set up"));
        }
    }
}

QTEST_GUILESS_MAIN(TestHttps)
#include "tst_https.moc"
