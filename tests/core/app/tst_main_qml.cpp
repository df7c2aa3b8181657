// The root view loaded as the program loads it: title, locale, the spinner while the key is read
// (with a line saying so while a command-line Quillmate writes the store), then the screen the key
// calls for.
#include "app/navigator.h"
#include "model/chat_message.h"
#include "screens/chat/chat_screen_state.h"
#include "storage/chat_storage.h"
#include "test_env.h"
#include "qml_warnings.h"

#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QCoroTimer>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(QuillmatePlugin)

namespace {
// Holds every credential read until released, so the spinner can be seen.
class GatedCredentialStore : public MemoryCredentialStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        while (!released) {
            QTimer timer;
            timer.start(5);
            co_await timer;
        }
        co_return co_await MemoryCredentialStore::read(key);
    }
    bool released = false;
};

QQuickItem *findVisible(QObject *root, const char *name)
{
    auto *item = root->findChild<QQuickItem *>(QLatin1String(name));
    return item && item->isVisible() ? item : nullptr;
}
} // namespace

class TestMainQml : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QmlWarnings::record(); }
    void cleanup() { QUILLMATE_FAIL_ON_QML_WARNINGS(); }
    void init() { Navigator::instance()->reset(); }
    void routes_data();
    void routes();
    void chatFrameBeforeStoreIsRead_data();
    void chatFrameBeforeStoreIsRead();
};

void TestMainQml::routes_data()
{
    QTest::addColumn<std::optional<QString>>("key");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("commandWrites"); // a command-line Quillmate holds the store at start
    QTest::addRow("stored key") << std::optional<QString>("sk-1") << "chatScreen" << "" << false;
    QTest::addRow("no key") << std::optional<QString>() << "signInScreen" << "" << false;
    QTest::addRow("empty key") << std::optional<QString>("") << "signInScreen" << "" << false;
    QTest::addRow("failing store") << std::optional<QString>() << "signInScreen" << "No keyring" << false;
    QTest::addRow("stored key, after a command") << std::optional<QString>("sk-1") << "chatScreen" << "" << true;
}

void TestMainQml::routes()
{
    QFETCH(std::optional<QString>, key);
    QFETCH(QString, screen);
    QFETCH(QString, error);
    QFETCH(bool, commandWrites);
    TestEnv env;
    Navigator::instance()->setWaitingForCommand(commandWrites);
    GatedCredentialStore gated;
    if (key)
        gated.entries.insert(QStringLiteral("quillmate_api_key"), *key);
    gated.failWith = error;
    CredentialStore::setInstance(&gated);

    QQmlApplicationEngine engine;
    // As main() does: screens in subfolders find the statically linked module under qrc:/.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Quillmate/Main.qml")));
    QCOMPARE(engine.rootObjects().size(), 1);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QVERIFY(window);
    QCOMPARE(window->title(), QStringLiteral("Quillmate"));
    QCOMPARE(QLocale().name(), QStringLiteral("en_US"));

    auto routing = Navigator::instance()->route();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY(findVisible(window, "startupSpinner"));
    QVERIFY(!findVisible(window, "signInScreen"));
    QVERIFY(!findVisible(window, "chatScreen"));
    QQuickItem *waiting = findVisible(window, "waitingForCommandLabel");
    QCOMPARE(waiting != nullptr, commandWrites);
    if (waiting)
        QCOMPARE(waiting->property("text").toString(), QStringLiteral("Waiting for another Quillmate command to finish…"));

    Navigator::instance()->setWaitingForCommand(false);
    QVERIFY(!findVisible(window, "waitingForCommandLabel"));
    gated.released = true;
    QTRY_VERIFY(findVisible(window, qPrintable(screen)));
    QVERIFY(!findVisible(window, "startupSpinner"));
    QCOMPARE(Navigator::instance()->startupError(), error);
    CredentialStore::setInstance(&env.credentials);
}

void TestMainQml::chatFrameBeforeStoreIsRead_data()
{
    // How the user tries to send while the saved conversations are still being read.
    QTest::addColumn<QString>("how");
    QTest::addRow("Enter") << "enter";
    QTest::addRow("send button") << "button";
    QTest::addRow("nothing") << "";
}

// A start whose store file is still being read shows the chat screen's frame, header and
// composer at once, reads no value on the UI thread meanwhile, keeps what the user types, and
// sends nothing until the conversations have been read; then the drawer lists them and the
// same text goes out.
void TestMainQml::chatFrameBeforeStoreIsRead()
{
    QFETCH(QString, how);
    TestEnv env;
    env.signIn(QStringLiteral("sk-1"));
    ChatStorage::addSessions({ { QStringLiteral("100"), QStringLiteral("Stored one"),
                                 { ChatMessage::user(QStringLiteral("hello")) } },
                               { QStringLiteral("200"), QStringLiteral("Stored two"), {} } });
    env.prefs->flush();
    // The window's own start: a fresh store whose background read waits until released.
    env.prefs = std::make_unique<PreferenceStore>(env.prefsPath());
    PreferenceStore *store = env.prefs.get();
    PreferenceStore::setInstance(store);
    store->holdBackgroundLoad();
    store->loadInBackground();

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Quillmate/Main.qml")));
    QCOMPARE(engine.rootObjects().size(), 1);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QVERIFY(window);
    auto routing = Navigator::instance()->route();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY(findVisible(window, "chatScreen"));
    QQuickItem *header = findVisible(window, "chatHeader");
    QQuickItem *composer = findVisible(window, "composer");
    QVERIFY(header);
    QVERIFY(composer);
    QVERIFY(header->height() > 0);
    QVERIFY(composer->height() > 0);
    // A frame has been drawn with them, and nobody waited for the file.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::qWait(50);
    QVERIFY(!store->isLoaded());
    QCOMPARE(store->blockingReads(), 0);

    auto *screen = window->findChild<QQuickItem *>(QStringLiteral("chatScreen"));
    auto *state = qvariant_cast<ChatScreenState *>(screen->property("chatState"));
    QVERIFY(state);
    QVERIFY(!state->storeReady());
    const QRectF composerBefore = composer->mapRectToScene(composer->boundingRect());
    const QRectF headerBefore = header->mapRectToScene(header->boundingRect());

    auto *input = window->findChild<QQuickItem *>(QStringLiteral("messageInput"));
    QVERIFY(input);
    input->forceActiveFocus();
    for (const char c : QByteArray("typed early"))
        QTest::keyClick(window, c);
    QCOMPARE(input->property("text").toString(), QStringLiteral("typed early"));
    auto *sendButton = window->findChild<QQuickItem *>(QStringLiteral("sendButton"));
    QVERIFY(sendButton);
    QVERIFY(!sendButton->isEnabled());
    QCOMPARE(sendButton->property("tip").toString(), QStringLiteral("Opening your conversations…"));
    QSignalSpy notices(state, &ChatScreenState::noticeRequested);
    if (how == QLatin1String("enter"))
        QTest::keyClick(window, Qt::Key_Return);
    else if (how == QLatin1String("button"))
        QMetaObject::invokeMethod(state, "startSendMessage");
    QCoreApplication::processEvents();
    // The user learns why nothing went out.
    QCOMPARE(notices.size(), how.isEmpty() ? 0 : 1);
    if (!how.isEmpty())
        QCOMPARE(notices.first().first().toString(),
                 QStringLiteral("Your conversations are still being opened: send again in a moment."));
    // Nothing went out, nothing was read on the UI thread, the text is still there.
    QCOMPARE(state->messages()->rowCount(), 0);
    QCOMPARE(input->property("text").toString(), QStringLiteral("typed early"));
    QCOMPARE(store->blockingReads(), 0);
    QVERIFY(!store->isLoaded());

    store->releaseBackgroundLoad();
    QTRY_VERIFY(state->storeReady());
    QTRY_COMPARE(state->sessions()->sessionCount(), 2);
    QVERIFY(sendButton->isEnabled());
    QCOMPARE(input->property("text").toString(), QStringLiteral("typed early"));
    // The frame did not move when the conversations arrived.
    QCOMPARE(composer->mapRectToScene(composer->boundingRect()), composerBefore);
    QCOMPARE(header->mapRectToScene(header->boundingRect()), headerBefore);

    // Now the same text is sent: it becomes the first message, stored once.
    input->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE(state->messages()->rowCount(), 1);
    QCOMPARE(state->messages()->list().first().textOrEmpty(), QStringLiteral("typed early"));
    QTRY_VERIFY(input->property("text").toString().isEmpty());
    store->flush();
    const QStringList ids = store->getStringList(QString::fromLatin1(ChatStorage::kAllSessions)).value_or(QStringList());
    QCOMPARE(ids.size(), 3);
    QCOMPARE(ids.mid(0, 2), QStringList({ QStringLiteral("100"), QStringLiteral("200") }));
    engine.clearComponentCache();
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestMainQml test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_main_qml.moc"
