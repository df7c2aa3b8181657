// The key never leaves the keyring except into the requests that carry it: not into what the
// command-line verbs print or write (--list-sessions, --export, --export-all), not into what
// --ask prints (an answer, a service error that quotes the key back, a network failure, a question
// the open window answers), and not into what the program prints when it ends on a signal (an
// abort, a crash, a plain quit) with every debug line on. The profile holds the key in the keyring and, as an earlier installation left it, a
// plaintext copy in the preference file; every encoding of the key is looked for.
//
// The window and --ask rows need scripts/headless.sh's private keyring (they skip elsewhere); core files a
// crash may leave go to a folder of their own and are not read (they hold the whole memory).
#include "private_folders.h"
#include "test_server.h"
#include "model/chat_message.h"
#include "storage/chat_storage.h"
#include "storage/preference_store.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <qt6keychain/keychain.h>

#include <csignal>
#include <optional>

#ifndef QUILLMATE_BIN
#error "QUILLMATE_BIN must name the quillmate executable"
#endif

namespace {
const QString kKey = QStringLiteral("sk-Zq7PlaceKey+41/9&w");

// The key as it could appear: as written, percent-encoded either case, base64 and base64url,
// JSON-escaped.
QList<QByteArray> keyForms()
{
    const QByteArray raw = kKey.toUtf8();
    const QByteArray percent = QUrl::toPercentEncoding(kKey);
    QByteArray lower = percent;
    for (qsizetype i = 0; i + 2 < lower.size(); ++i) {
        if (lower.at(i) == '%') {
            lower[i + 1] = char(std::tolower(lower.at(i + 1)));
            lower[i + 2] = char(std::tolower(lower.at(i + 2)));
        }
    }
    QByteArray json = raw;
    json.replace("/", "\\/");
    return { raw, percent, lower, raw.toBase64(),
             raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals), json };
}

QString firstKeyForm(const QByteArray &bytes)
{
    for (const QByteArray &form : keyForms()) {
        if (bytes.contains(form))
            return QString::fromUtf8(form);
    }
    return QString();
}

bool runJob(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError;
}

// The key in the private keyring for as long as this lives.
struct KeyInKeyring
{
    QString error;
    KeyInKeyring()
    {
        QKeychain::WritePasswordJob write(QStringLiteral("Quillmate"));
        write.setKey(QStringLiteral("quillmate_api_key"));
        write.setTextData(kKey);
        if (!runJob(write))
            error = write.errorString();
    }
    ~KeyInKeyring()
    {
        QKeychain::DeletePasswordJob remove(QStringLiteral("Quillmate"));
        remove.setKey(QStringLiteral("quillmate_api_key"));
        runJob(remove);
    }
};

// The key as a careless service quotes it back: "@KEY@" as written, "@KEYJSON@" escaped as in a
// JSON string, "@QUERY@" the request's query exactly as it arrived.
QByteArray quoting(QByteArray body, const TestServer::Request &request)
{
    QByteArray json = kKey.toUtf8();
    json.replace("/", "\\/");
    body.replace("@KEYJSON@", json);
    body.replace("@KEY@", kKey.toUtf8());
    body.replace("@QUERY@", request.rawQuery);
    return body;
}

QByteArray chunk(const QByteArray &delta, const QByteArray &finish = "null")
{
    return R"({"id":"chatcmpl-9","object":"chat.completion.chunk","choices":[{"index":0,"delta":)" + delta
        + R"(,"finish_reason":)" + finish + "}]}";
}

// One user's private folders, as the program finds them through XDG variables.
struct Profile
{
    QTemporaryDir root;
    QTemporaryDir cores; // the working folder: a core file lands here, unread
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    Profile()
    {
        usePrivateFolders(root, env);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Every debug line of every category, Quillmate's and Qt's.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=true"));
        // Nothing answers here: the window makes no request of its own at start anyway.
        env.insert(QStringLiteral("QUILLMATE_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));
    }

    QString storePath() const { return root.filePath(QStringLiteral("data/quillmate/quillmate/shared_preferences.json")); }

    // One conversation stored as the window would, and the plaintext key an earlier
    // installation kept beside it.
    void seed() const
    {
        PreferenceStore store(storePath());
        PreferenceStore *previous = PreferenceStore::instance();
        PreferenceStore::setInstance(&store);
        ChatStorage::addSessions({ { QStringLiteral("1700000000001"), QStringLiteral("Keys"),
                                     { ChatMessage::user(QStringLiteral("where is my key kept?")),
                                       ChatMessage::markdown(QStringLiteral("In the **keyring**.")) } } });
        store.setString(QStringLiteral("quillmate_api_key"), kKey);
        store.flush();
        PreferenceStore::setInstance(previous);
    }

    /// Every file of the profile, and the bytes of those that hold the key.
    QString fileWithKey() const
    {
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path == storePath())
                continue; // holds the fixture's plaintext copy until the window moves it over
            QFile file(path);
            if (file.open(QIODevice::ReadOnly) && !firstKeyForm(file.readAll()).isEmpty())
                return path;
        }
        return QString();
    }
};
} // namespace

class TestKeyInProgramOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void verbsNeverShowTheKey_data();
    void verbsNeverShowTheKey();
    void askNeverShowsTheKey_data();
    void askNeverShowsTheKey();
    void signalsNeverPrintTheKey_data();
    void signalsNeverPrintTheKey();
};

void TestKeyInProgramOutput::verbsNeverShowTheKey_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("outputFile"); // relative to the profile; "" for none
    QTest::addRow("--list-sessions") << QStringList { "--list-sessions" } << "";
    QTest::addRow("--export-all") << QStringList { "--export-all", "@all.json" } << "all.json";
    QTest::addRow("--export json to standard output")
        << QStringList { "--export", "1700000000001", "--format", "json" } << "";
    QTest::addRow("--export md") << QStringList { "--export", "1700000000001", "--format", "md", "--output", "@chat.md" }
                                 << "chat.md";
    QTest::addRow("--export html")
        << QStringList { "--export", "1700000000001", "--format", "html", "--output", "@chat.html" } << "chat.html";
    QTest::addRow("--search") << QStringList { "--search", "key" } << "";
    QTest::addRow("--search for the key itself") << QStringList { "--search", kKey } << "";
}

void TestKeyInProgramOutput::verbsNeverShowTheKey()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, outputFile);
    Profile profile;
    profile.seed();
    for (QString &a : arguments) {
        if (a.startsWith(QLatin1Char('@')))
            a = profile.root.filePath(a.mid(1));
    }
    QProcess process;
    process.setProcessEnvironment(profile.env);
    process.setWorkingDirectory(profile.cores.path());
    process.start(QStringLiteral(QUILLMATE_BIN), arguments);
    QVERIFY(process.waitForFinished(30000));
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(process.exitCode() == 0 || arguments.contains(kKey), err.constData());
    QVERIFY2(firstKeyForm(out).isEmpty(), out.constData());
    QVERIFY2(firstKeyForm(err).isEmpty(), err.constData());
    if (!outputFile.isEmpty()) {
        QFile file(profile.root.filePath(outputFile));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QVERIFY(written.contains("keyring"));
        QVERIFY2(firstKeyForm(written).isEmpty(), written.constData());
    }
    const QString leak = profile.fileWithKey();
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
}

void TestKeyInProgramOutput::askNeverShowsTheKey_data()
{
    QTest::addColumn<QString>("streamMode");
    QTest::addColumn<int>("status");        // 0: nothing listens at the service's address
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");   // with the placeholders of quoting()
    QTest::addColumn<bool>("window");       // asked through an open window
    QTest::addColumn<int>("code");

    const QByteArray json = "application/json";
    const QByteArray events = "text/event-stream";
    const QByteArray answer = R"({"choices":[{"index":0,"message":{"role":"assistant","content":"In the **keyring**."},"finish_reason":"stop"}]})";
    const QByteArray streamed = "data: " + chunk(R"({"role":"assistant","content":"In the "})") + "\n\ndata: "
        + chunk(R"({"content":"**keyring**."})") + "\n\ndata: " + chunk("{}", "\"stop\"") + "\n\ndata: [DONE]\n\n";
    const QByteArray quota = R"({"error":{"message":"Key @KEY@ is over its quota"}})";
    const QByteArray refused = R"({"error":"Invalid API key @KEYJSON@","request":"/openai/v1/chat/completions?@QUERY@"})";
    const QByteArray page = "<html><body>Bad gateway for ?@QUERY@ (@KEY@)</body></html>";
    const QByteArray streamedError = R"(data: {"error":{"message":"Key @KEYJSON@ was refused"}})" "\n\n";

    QTest::addRow("answer") << "off" << 200 << json << answer << false << 0;
    QTest::addRow("streamed answer") << "on" << 200 << events << streamed << false << 0;
    QTest::addRow("service error quoting the key") << "off" << 200 << json << quota << false << 5;
    QTest::addRow("refused key, quoted with the request") << "off" << 401 << json << refused << false << 5;
    QTest::addRow("HTML error page quoting the address") << "off" << 502 << QByteArray("text/html") << page << false << 5;
    // Qt's own text for a 404 names the whole address, query and key included.
    QTest::addRow("not found") << "off" << 404 << QByteArray("text/plain") << QByteArray("Not Found") << false << 5;
    QTest::addRow("streamed error quoting the key") << "on" << 200 << events << streamedError << false << 5;
    QTest::addRow("network failure") << "off" << 0 << json << QByteArray() << false << 4;
    QTest::addRow("open window: answer") << "off" << 200 << json << answer << true << 0;
    QTest::addRow("open window: service error quoting the key") << "off" << 200 << json << quota << true << 5;
    QTest::addRow("open window: refused key, quoted with the request") << "off" << 401 << json << refused << true << 5;
}

void TestKeyInProgramOutput::askNeverShowsTheKey()
{
    QFETCH(QString, streamMode);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(bool, window);
    QFETCH(int, code);
    if (qEnvironmentVariableIsEmpty("QUILLMATE_HEADLESS_INNER"))
        QSKIP("Not inside scripts/headless.sh: this test writes the Quillmate key to the keyring, which must be a "
              "private one");
    const KeyInKeyring key;
    QVERIFY2(key.error.isEmpty(), qPrintable(key.error));

    std::optional<TestServer> server(std::in_place);
    server->on("POST", "/openai/v1/chat/completions", [=](const TestServer::Request &request) {
        TestServer::Response response = TestServer::text(quoting(body, request), contentType, status);
        if (contentType == "text/event-stream")
            response.headers = { { "X-Quillmate-Stream", "1" } };
        return response;
    });
    const QString baseUrl = server->baseUrl();
    if (status == 0)
        server.reset(); // the port it had is closed now

    Profile profile;
    profile.seed();
    profile.env.insert(QStringLiteral("QUILLMATE_BASE_URL"), baseUrl);
    profile.env.insert(QStringLiteral("QUILLMATE_STREAM_ANSWERS"), streamMode);

    QProcess app;
    auto stop = qScopeGuard([&app] {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
    });
    if (window) {
        app.setProcessEnvironment(profile.env);
        app.setWorkingDirectory(profile.cores.path());
        // Every debug line fills a pipe nobody reads while the command runs: a file takes them.
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.setStandardOutputFile(profile.cores.filePath(QStringLiteral("window.log")));
        app.start(QStringLiteral(QUILLMATE_BIN));
        QVERIFY2(app.waitForStarted(5000), qPrintable(app.errorString()));
        const QString askSocket = profile.root.filePath(QStringLiteral("runtime/quillmate-links-ask"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(askSocket), 20000);
    }

    QProcessEnvironment askEnv = profile.env;
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        askEnv.remove(QString::fromLatin1(name));
    QProcess ask;
    ask.setProcessEnvironment(askEnv);
    ask.setWorkingDirectory(profile.cores.path());
    ask.start(QStringLiteral(QUILLMATE_BIN), { QStringLiteral("--ask"), QStringLiteral("where is my key kept?") });
    QVERIFY2(ask.waitForStarted(5000), qPrintable(ask.errorString()));
    ask.closeWriteChannel();
    QVERIFY(ask.waitForFinished(60000));
    const QByteArray out = ask.readAllStandardOutput();
    const QByteArray err = ask.readAllStandardError();
    QVERIFY2(ask.exitStatus() == QProcess::NormalExit && ask.exitCode() == code, err.constData());
    if (code == 0)
        QCOMPARE(out, QByteArray("In the **keyring**.\n"));
    QVERIFY2(firstKeyForm(out).isEmpty(), out.constData());
    QVERIFY2(firstKeyForm(err).isEmpty(), err.constData());
    if (window) {
        app.terminate();
        QVERIFY(app.waitForFinished(20000));
        QFile log(profile.cores.filePath(QStringLiteral("window.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray printed = log.readAll();
        QVERIFY2(printed.contains("A question was handed over from the command line"), "asked through the window");
        QVERIFY2(firstKeyForm(printed).isEmpty(), printed.constData());
    }
    const QString leak = profile.fileWithKey();
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
}

void TestKeyInProgramOutput::signalsNeverPrintTheKey_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("crashes");
    QTest::addRow("abort (SIGABRT)") << int(SIGABRT) << true;
    QTest::addRow("crash (SIGSEGV)") << int(SIGSEGV) << true;
    QTest::addRow("bus error (SIGBUS)") << int(SIGBUS) << true;
    QTest::addRow("quit (SIGTERM)") << int(SIGTERM) << false;
}

void TestKeyInProgramOutput::signalsNeverPrintTheKey()
{
    QFETCH(int, signal);
    QFETCH(bool, crashes);
    if (qEnvironmentVariableIsEmpty("QUILLMATE_HEADLESS_INNER"))
        QSKIP("Not inside scripts/headless.sh: this test writes the Quillmate key to the keyring, which must be a "
              "private one");
    const KeyInKeyring key;
    QVERIFY2(key.error.isEmpty(), qPrintable(key.error));

    Profile profile;
    profile.seed();
    QProcess app;
    app.setProcessEnvironment(profile.env);
    app.setWorkingDirectory(profile.cores.path());
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(QUILLMATE_BIN));
    QVERIFY2(app.waitForStarted(5000), qPrintable(app.errorString()));
    auto stop = qScopeGuard([&app] {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
    });
    // Running once its link socket is there; then room to read the key and show the chat.
    const QString socket = profile.root.filePath(QStringLiteral("runtime/quillmate-links"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 20000);
    QTest::qWait(2000);
    QVERIFY(app.state() == QProcess::Running);
    QTest::qWait(500);
    ::kill(pid_t(app.processId()), signal);
    QVERIFY(app.waitForFinished(20000));
    QCOMPARE(app.exitStatus() == QProcess::CrashExit, crashes);
    const QByteArray printed = app.readAll();
    QVERIFY2(!printed.isEmpty(), "every debug line is on: the program printed nothing");
    QVERIFY2(firstKeyForm(printed).isEmpty(), printed.constData());
    const QString leak = profile.fileWithKey();
    QVERIFY2(leak.isEmpty(), qPrintable(leak));
}

QTEST_GUILESS_MAIN(TestKeyInProgramOutput)
#include "tst_key_in_program_output.moc"
