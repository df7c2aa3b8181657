// Quillmate's chat against the real companion service in demo mode, started as its own program:
// the service offers streams, the client takes them up, and a streamed answer leaves the same
// conversation as the same answer asked for whole.
#include "engine_fixture.h"
#include "engine/stream_preference.h"
#include "run_task.h"

#include <QProcess>
#include <QTcpServer>

#include <httplib.h>

#ifndef QUILLMATE_SERVICE_BIN
#error "QUILLMATE_SERVICE_BIN must name the quillmate-service executable"
#endif

using namespace Engine;

namespace {
int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// The built service on a free loopback port with its own data folder, and a key it issued.
class Service
{
public:
    Service()
    {
        m_port = freePort();
        m_process.setProgram(QStringLiteral(QUILLMATE_SERVICE_BIN));
        m_process.setArguments({ QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                 QString::number(m_port), QStringLiteral("--data-dir"), m_data.path() });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        httplib::Client client("127.0.0.1", m_port);
        for (int i = 0; i < 100 && m_key.isEmpty(); ++i) {
            const auto answer = client.Post("/registration/issue", R"({"action":"quillmate"})", "application/json");
            if (answer && answer->status == 200)
                m_key = QString::fromStdString(nlohmann::json::parse(answer->body).value("api_key", std::string()));
            else
                QTest::qWait(100);
        }
    }
    ~Service()
    {
        Http::manager()->clearConnectionCache();
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QString key() const { return m_key; }

private:
    QTemporaryDir m_data;
    QProcess m_process;
    int m_port = 0;
    QString m_key;
};

// Asks `question` twice in one conversation and returns what the conversation holds.
QByteArray converse(const Service &service, const QString &mode, const QString &question)
{
    TestEnv env;
    env.settings.baseUrl = QUrl(service.baseUrl());
    env.settings.streamAnswers = mode;
    Settings::setCurrent(env.settings);
    env.signIn(service.key());
    ChatScreenState state;
    for (int i = 0; i < 2; ++i) {
        state.composer()->setText(question);
        state.startSendMessage();
        if (!QTest::qWaitFor([&] { return state.messages()->rowCount() >= 2 * (i + 1) && !state.isLoading(); }, 20000))
            return "the answer did not come";
    }
    return messagesJson(state);
}
} // namespace

class TestStreamWithService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Http::manager()->clearConnectionCache(); }
    void streamedEqualsWhole_data();
    void streamedEqualsWhole();
    void autoTakesUpTheOffer();
};

void TestStreamWithService::streamedEqualsWhole_data()
{
    QTest::addColumn<QString>("question");
    QTest::addRow("a text answer") << QStringLiteral("hello");
    QTest::addRow("a tool call") << QStringLiteral("what can you do?");
}

void TestStreamWithService::streamedEqualsWhole()
{
    QFETCH(QString, question);
    Service service;
    QVERIFY(!service.key().isEmpty());
    const QByteArray whole = converse(service, QStringLiteral("off"), question);
    const QByteArray streamed = converse(service, QStringLiteral("on"), question);
    QVERIFY2(whole.startsWith("[{\"role\":\"user\""), whole.constData());
    QCOMPARE(streamed, whole);
}

void TestStreamWithService::autoTakesUpTheOffer()
{
    Service service;
    TestEnv env;
    env.settings.baseUrl = QUrl(service.baseUrl());
    Settings::setCurrent(env.settings);
    env.signIn(service.key());
    ChatScreenState state;
    state.composer()->setText(QStringLiteral("hello"));
    state.startSendMessage();
    QTRY_VERIFY_WITH_TIMEOUT(state.messages()->rowCount() == 2 && !state.isLoading(), 20000);
    // The service said it streams: the next question asks for a stream.
    QVERIFY(env.prefsFileBytes().contains(service.baseUrl().toUtf8()));
    QVERIFY(StreamPreference::wanted());
}

QTEST_MAIN(TestStreamWithService)
#include "tst_stream_with_service.moc"
