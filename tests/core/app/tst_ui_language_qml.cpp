// The app's QML loaded as the program loads it, with the language installed first: the sign-in
// and chat screens show German texts with German and the English sources without, and no
// label of theirs is cut off. With QUILLMATE_SCREENSHOT_DIR set, each screen is saved there.
#include "app/navigator.h"
#include "app/ui_language.h"
#include "test_env.h"
#include "qml_warnings.h"

#include <QGuiApplication>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <QtQml/qqmlextensionplugin.h>

// Runs the real QML in one engine per data row and compares what the shown screen says with the
// texts expected for the row's language. A row sets up a test environment, signed in or not,
// installs the language, loads Main.qml and lets Navigator route to the sign-in or chat screen.
// Properties of named items are then read from the live window, which can also be saved as a
// picture. Navigator and the application object outlive a row, so init() and cleanup() put them
// back between rows.
Q_IMPORT_QML_PLUGIN(QuillmatePlugin)

namespace {
// The same objectName may sit on more than one item, so the first visible one is taken.
// isVisible() is also false when a parent is hidden, which rules out items inside a hidden screen.
// A null result means not shown yet, and callers can poll on it.
QQuickItem *findVisible(QObject *root, const QString &name)
{
    const auto items = root->findChildren<QQuickItem *>(name);
    for (QQuickItem *item : items) {
        if (item->isVisible())
            return item;
    }
    return nullptr;
}

// Visible one-line texts that neither elide nor wrap and are wider than their box.
QStringList clippedTexts(QQuickItem *root)
{
    QStringList out;
    const auto items = root->findChildren<QQuickItem *>();
    for (QQuickItem *item : items) {
        // QQuickText is a private class of Qt Quick, so a text is known by its class name and read
        // through its properties.
        if (!item->isVisible() || qstrcmp(item->metaObject()->className(), "QQuickText") != 0)
            continue;
        if (item->property("elide").toInt() != 0 || item->property("wrapMode").toInt() != 0)
            continue;
        const qreal width = item->width();
        const qreal needed = item->property("contentWidth").toReal();
        // One pixel of slack absorbs rounding: at width 100 a text needing 101 passes and one
        // needing 101.5 is listed. An item of width 0 is passed over.
        if (width > 0 && needed > width + 1)
            out << QStringLiteral("\"%1\" needs %2 px, has %3").arg(item->property("text").toString()).arg(needed).arg(width);
    }
    return out;
}
} // namespace

class TestUiLanguageQml : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first row, so recording is already on when the first engine loads.
    void initTestCase() { QmlWarnings::record(); }
    void init() { Navigator::instance()->reset(); }
    void cleanup()
    {
        // The application outlives the row, so what install() put on it is taken off before the
        // next row installs its own language.
        UiLanguage::uninstall(*QCoreApplication::instance());
        // Checked after each row, so a QML warning fails the row that caused it.
        QUILLMATE_FAIL_ON_QML_WARNINGS();
    }
    void screensSpeakTheLanguage_data();
    void screensSpeakTheLanguage();
};

void TestUiLanguageQml::screensSpeakTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("screen");
    // objectName=property=text, one check per entry
    QTest::addColumn<QStringList>("checks");
    QTest::addColumn<int>("width"); // of the window; 0: as Main.qml opens it
    QTest::addRow("sign-in, German") << "de" << false << "signInScreen"
                                     << QStringList { "signInTitle=text=Anmelden & Registrieren",
                                                      "loginTab=text=Anmelden", "registerTab=text=Registrieren",
                                                      "githubButton=label=Weiter mit GitHub" }
                                     << 0;
    QTest::addRow("sign-in, English") << "en" << false << "signInScreen"
                                      << QStringList { "signInTitle=text=Login & Signup", "loginTab=text=Login",
                                                       "githubButton=label=Continue with GitHub" }
                                      << 0;
    QTest::addRow("chat, German") << "de" << true << "chatScreen"
                                  << QStringList { "messageInput=placeholderText=Nachricht an Quillmate …",
                                                   "newChatButton=tip=Neuen Chat beginnen" }
                                  << 0;
    QTest::addRow("chat, English") << "en" << true << "chatScreen"
                                   << QStringList { "messageInput=placeholderText=Message Quillmate...",
                                                    "newChatButton=tip=Start New Chat" }
                                   << 0;
    // German words run longer: a narrow window must not cut them off either.
    QTest::addRow("sign-in, German, narrow") << "de" << false << "signInScreen"
                                             << QStringList { "siteButton=label=Weiter mit Quillmate" } << 420;
    // Width 420 replaces the window's own width; the expected text is the same as in the wide
    // German row.
    QTest::addRow("chat, German, narrow") << "de" << true << "chatScreen"
                                          << QStringList { "messageInput=placeholderText=Nachricht an Quillmate …" } << 420;
}

void TestUiLanguageQml::screensSpeakTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(bool, signedIn);
    QFETCH(QString, screen);
    QFETCH(QStringList, checks);
    QFETCH(int, width);
    // Declared before the engine and so destroyed after it: the QML goes away while the
    // environment still exists.
    TestEnv env;
    if (signedIn)
        env.signIn(QStringLiteral("sk-1"));
    // As the program does: the language first, then the QML.
    UiLanguage::install(*QCoreApplication::instance(), UiLanguage::localeFor(language));

    // Local to the row: the engine is gone before cleanup() uninstalls the language, and the next
    // row loads the QML afresh under its own.
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Quillmate/Main.qml")));
    // load() reports no failure itself; a QML file that does not load leaves the list of root
    // objects empty.
    QCOMPARE(engine.rootObjects().size(), 1);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QVERIFY(window);
    // Set before route() is called, so the screen that routing brings up is laid out at this
    // width.
    if (width > 0)
        window->setWidth(width);
    // The result is held until the test ends, because the waits below run the event loop in which
    // routing can finish.
    auto routing = Navigator::instance()->route();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY(findVisible(window, screen));

    for (const QString &check : checks) {
        // "loginTab=text=Anmelden" splits into the item, its property and the expected text. An
        // expected text must not contain "=" itself, as only the part up to it would be compared.
        const QStringList parts = check.split(QLatin1Char('='));
        QQuickItem *item = findVisible(window, parts.at(0));
        QVERIFY2(item, qPrintable(parts.at(0)));
        // A property the item lacks reads as an empty string, so a misspelt name fails here
        // instead of passing unnoticed.
        QCOMPARE(item->property(parts.at(1).toUtf8().constData()).toString(), parts.at(2));
    }
    QTest::qWait(200); // layouts settle
    const QStringList clipped = clippedTexts(window->contentItem());
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));

    const QString shots = qEnvironmentVariable("QUILLMATE_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        // Gives chatScreen_de.png for the wide German row and chatScreen_de_narrow.png for the 420
        // one, so neither overwrites the other.
        const QString file = QDir(shots).filePath(QStringLiteral("%1_%2%3.png").arg(screen, language, width > 0 ? QStringLiteral("_narrow") : QString()));
        QVERIFY(window->grabWindow().save(file));
        qInfo().noquote() << "saved" << file;
    }
}

// The application object must exist before any window is made. qExec() returns the number of
// failed tests, which becomes the exit code.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestUiLanguageQml test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_ui_language_qml.moc"
