// The root view loaded as the program loads it: title, locale, the spinner while the key is read
// (with a line saying so while a command-line Quillmate writes the store), then the screen the key
// calls for.
#include "app/navigator.h"
#include "test_env.h"
#include "qml_warnings.h"

#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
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

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestMainQml test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_main_qml.moc"
