// Every request of a whole session goes through a recording proxy: sign-in by link, a chat, each
// tool the model can call, the pictures an answer shows, the prompt library, a report, the
// settings, sign-out. The test fails on a destination the README's table does not list, on a
// request before the key arrived, and on a request that reached a server without the proxy.
//
// It drives the core the window binds to rather than the program: the program accepts a plain
// http base address only on loopback, and requests to loopback never go through a proxy, so the
// program cannot be pointed at loopback test servers through a proxy without TLS. Here the
// addresses are made-up names (service.test, ...) that only the proxy knows to be this machine,
// set as the settings the program would hold, with the program's own proxy factory installed.
#include "auth/auth_service.h"
#include "doubles/fake_deep_link_source.h"
#include "doubles/fake_url_launcher.h"
#include "engine_fixture.h"
#include "markdown/remote_image_loader.h"
#include "net/proxy_factory.h"
#include "recording_proxy.h"
#include "run_task.h"
#include "screens/chat/chat_screen_state.h"
#include "screens/chat/feedback_state.h"
#include "screens/chat/tool_runner.h"
#include "screens/chat/composer_state.h"
#include "screens/settings/settings_field_model.h"
#include "screens/settings/settings_sheet_state.h"
#include "screens/sheets/predefined_prompts_modal_state.h"
#include "screens/sign_in/sign_in_screen_state.h"

#include <QNetworkProxyFactory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Engine;

namespace {
const QString kApiKey = QStringLiteral("sk-where-0f3a9c");

// A 1x1 PNG.
const QByteArray kPicture = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8/5+hHgAHggJ/PchI7wAAAABJRU5ErkJggg==");

QByteArray everyTool()
{
    return chatAnswer(toolMessage({
        toolCall("_generateImage", R"({"prompt":"a fox","style":"realistic","resolution":"256x256"})", 0),
        toolCall("_generateArticle", R"({"topic":"tea","keywords":"green","tone":"calm","audience":"all","style":"short"})", 1),
        toolCall("_generateQuiz", R"({"topic":"rivers","audience":"pupils","tone":"light","structure":"multiple-choice"})", 2),
        toolCall("_generateNews", R"({"topic":"rockets","language":"en"})", 3),
        toolCall("_generateWeather", R"({"q":"Oslo"})", 4),
        toolCall("_sendGuidance", "{}", 5),
        toolCall("_switchModel", R"({"model":"gpt-4o","prompt":"tell me more","reason":"better"})", 6),
    }));
}

struct Destination
{
    QString host;
    QRegularExpression path; // what may be asked there
};

bool isListed(const QList<Destination> &listed, const QString &host, const QByteArray &target)
{
    const QString path = QUrl(QString::fromLatin1(target)).path();
    for (const Destination &d : listed) {
        if (d.host == host && d.path.match(path).hasMatch())
            return true;
    }
    return false;
}
} // namespace

class TestWhereQuillmateConnects : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void wholeSession();
};

void TestWhereQuillmateConnects::cleanup()
{
    Http::manager()->clearConnectionCache();
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
    UrlLauncher::setInstance(nullptr);
    DeepLinkSource::setInstance(nullptr);
}

void TestWhereQuillmateConnects::wholeSession()
{
    TestServer service;
    TestServer weather;
    TestServer news;
    TestServer pictures;
    RecordingProxy proxy;
    QVERIFY(proxy.start());
    for (const char *name : { "service.test", "weather.test", "news.test", "pictures.test" })
        proxy.route(QString::fromLatin1(name));
    const auto address = [](const char *name, const TestServer &server) {
        return QUrl(QStringLiteral("http://%1:%2").arg(QLatin1String(name)).arg(server.port()));
    };
    const QUrl pictureUrl = address("pictures.test", pictures).resolved(QUrl(QStringLiteral("/rocket.png")));

    TestEnv env;
    env.settings.baseUrl = address("service.test", service);
    env.settings.weatherUrl = address("weather.test", weather);
    env.settings.newsUrl = address("news.test", news);
    env.settings.weatherKey = QStringLiteral("weather-key-1");
    env.settings.newsKey = QStringLiteral("news-key-1");
    env.settings.githubClientId = QStringLiteral("client-1");
    env.settings.storeUrl = QUrl(QStringLiteral("https://store.example/quillmate"));
    Settings::setCurrent(env.settings);
    ProxyFactory::install(proxy.url(), QString());

    // The service: a chat answer, every tool at once when asked, and what each generator gets.
    service.on("POST", "/openai/v1/chat/completions", [](const TestServer::Request &r) {
        if (r.body.contains("use every tool"))
            return TestServer::json(everyTool());
        return TestServer::json(chatAnswer(contentMessage(R"("Here you are.")")));
    });
    service.on("POST", "/openai/v1/chat/completionsarticle",
               TestServer::json(chatAnswer(contentMessage(R"("# Tea\nGreen tea is calm.")"))));
    service.on("POST", "/openai/dall-e", TestServer::json(R"({"status":"success","images":[")" + kPicture.toBase64() + "\"]}"));
    service.on("GET", "/betav2/prompts-ajax.json", TestServer::json("[]"));
    service.on("POST", "/api.php", TestServer::json(R"({"response_code":200,"message":"Thanks"})"));
    service.on("GET", "/logout", TestServer::text("ok", "text/plain"));
    weather.on("GET", "/v1/forecast.json",
               TestServer::json(R"({"location":{"name":"Oslo","country":"Norway"},"current":{"temp_c":3.0,)"
                                R"("condition":{"text":"Snow"}},"forecast":{"forecastday":[]}})"));
    news.on("GET", "/v2/everything",
            TestServer::json(R"({"status":"ok","totalResults":1,"articles":[{"source":{"name":"Wire"},"author":"A",)"
                             R"("title":"Rocket lands","description":"Back.","url":"https://wire.example/1","urlToImage":")"
                             + pictureUrl.toEncoded() + R"("}]})"));
    pictures.on("GET", "/rocket.png", TestServer::text(kPicture, "image/png"));

    // Before sign-in: the pages open in the browser; nothing is requested.
    FakeUrlLauncher launcher;
    FakeDeepLinkSource links;
    UrlLauncher::setInstance(&launcher);
    DeepLinkSource::setInstance(&links);
    {
        SignInScreenState signIn;
        signIn.initAppLinks();
        runTask(signIn.launchLoginPage());
        runTask(signIn.signInWithGitHub());
        QCOMPARE(launcher.launched.size(), 2);
        QCOMPARE(launcher.launched.at(0).host(), QStringLiteral("service.test"));
        QCOMPARE(launcher.launched.at(1).host(), QStringLiteral("github.com"));
        QTest::qWait(200); // room for anything started in the background
        QCOMPARE(proxy.requests().size(), 0);
        links.send(QUrl(QStringLiteral("quillmate://auth?api_key=") + kApiKey));
        QTRY_COMPARE(env.credentials.entries.value(QStringLiteral("quillmate_api_key")), kApiKey);
        QCOMPARE(proxy.requests().size(), 0);
    }

    // Signed in: the chat screen, a question, every tool.
    ChatScreenState state;
    state.start();
    state.composer()->setText(QStringLiteral("hello"));
    runTask(state.sendMessage());
    state.composer()->setText(QStringLiteral("use every tool"));
    runTask(state.sendMessage());
    const auto everyToolRan = [&] {
        return !weather.requests().isEmpty() && !news.requests().isEmpty()
            && service.requestsTo("/openai/v1/chat/completions").size() >= 3
            && !service.requestsTo("/openai/v1/chat/completionsarticle").isEmpty()
            && !service.requestsTo("/openai/dall-e").isEmpty() && !state.isLoading();
    };
    const auto whatHappened = [&] {
        QStringList lines;
        for (const RecordingProxy::Request &r : proxy.requests())
            lines << QString::fromLatin1(r.method + ' ' + r.target) + (r.carried ? QString() : QStringLiteral(" (refused)"));
        lines << QString::fromUtf8(messagesJson(state).left(2000));
        lines << env.log.mid(qMax(0, int(env.log.size()) - 20));
        return lines.join(QLatin1Char('\n'));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(everyToolRan(), qPrintable(whatHappened()), 10000);

    // The pictures the answers show, loaded as the message list loads them.
    static const QRegularExpression imageLink(QStringLiteral(R"(!\[[^\]]*\]\(([^)\s]+)\))"));
    QList<QUrl> shown;
    for (const ChatMessage &m : state.conversation()->messageList()) {
        for (const auto &match : imageLink.globalMatch(m.textOrEmpty()))
            shown.append(QUrl(match.captured(1)));
    }
    QCOMPARE(shown, QList<QUrl> { pictureUrl });
    QSignalSpy loaded(RemoteImageLoader::instance(), &RemoteImageLoader::loaded);
    RemoteImageLoader::instance()->load(shown.first());
    QVERIFY(loaded.wait(5000));

    // The prompt library, a report, the settings kept, one more question, sign-out.
    PredefinedPromptsModalState prompts;
    runTask(prompts.fetchPromptsJson());
    runTask(state.feedback()->submitReport(QStringLiteral("Here you are."), QStringLiteral("wrong")));
    SettingsSheetState sheet;
    sheet.setConfigFile(env.dir.filePath(QStringLiteral("quillmate.conf")));
    sheet.reload();
    QVERIFY(sheet.edit(sheet.fields()->rowOf(QStringLiteral("request-timeout")), QStringLiteral("60")));
    runTask(sheet.saveChanges());
    state.composer()->setText(QStringLiteral("and now?"));
    runTask(state.sendMessage());
    runTask(state.signOut());
    QTRY_VERIFY(!service.requestsTo("/logout").isEmpty());
    // Quit: the screen lets go of what it holds; nothing more is asked on the way out.
    state.close();
    QTest::qWait(200);

    // Every request went through the proxy to a listed destination...
    const QList<Destination> listed = {
        { QStringLiteral("service.test"),
          QRegularExpression(QStringLiteral(
              "^/(openai/v1/chat/completions|openai/v1/chat/completionsarticle|openai/dall-e|betav2/prompts-ajax\\.json|api\\.php|logout)$")) },
        { QStringLiteral("weather.test"), QRegularExpression(QStringLiteral("^/v1/forecast\\.json$")) },
        { QStringLiteral("news.test"), QRegularExpression(QStringLiteral("^/v2/everything$")) },
        { QStringLiteral("pictures.test"), QRegularExpression(QStringLiteral("^/rocket\\.png$")) },
    };
    QSet<QString> seen;
    for (const RecordingProxy::Request &r : proxy.requests()) {
        const QString what = QString::fromLatin1(r.method + ' ' + r.target);
        QVERIFY2(r.method != "CONNECT", qPrintable(what));
        QVERIFY2(isListed(listed, r.host, r.target), qPrintable(what));
        QVERIFY2(r.carried, qPrintable(what));
        seen.insert(r.host);
    }
    QCOMPARE(seen.size(), listed.size());
    // ...and nothing reached a server around it: the proxy closes each request it carries.
    for (const TestServer *server : { &service, &weather, &news, &pictures }) {
        for (const TestServer::Request &r : server->requests())
            QVERIFY2(r.header("connection").compare("close", Qt::CaseInsensitive) == 0, r.target.constData());
    }
    int carried = 0;
    for (const RecordingProxy::Request &r : proxy.requests())
        carried += r.carried ? 1 : 0;
    QCOMPARE(carried, int(service.requests().size() + weather.requests().size() + news.requests().size()
                          + pictures.requests().size()));
    // The service's key went to the service only.
    for (const TestServer *server : { &weather, &news, &pictures }) {
        for (const TestServer::Request &r : server->requests())
            QVERIFY2(!r.target.contains(kApiKey.toLatin1()), r.target.constData());
    }
}

QTEST_GUILESS_MAIN(TestWhereQuillmateConnects)
#include "tst_where_quillmate_connects.moc"
