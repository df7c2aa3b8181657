// The one window: closing it quits unless close-to-tray is on and a tray is shown (then it only
// hides), and a later start of the program (an empty hand-over or a link) brings it back.
#include "app/window_presence.h"
#include "platform/local_deep_link_source.h"
#include "settings/settings.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {
// Drives the WindowPresence singleton with a plain QWindow and watches whether the window closes,
// hides or comes back. Each test gets a fresh window from init(), shown and attached; cleanup()
// detaches it before it is destroyed. Whether a close hides depends on two inputs, the tray being
// shown and the closeToTray setting, and this helper sets both. The singleton and the current
// settings are shared by all tests, so cleanup() also switches both off again.
void setCloseToTray(bool trayShown, bool setting)
{
    WindowPresence::instance()->setTrayShown(trayShown);
    // Works on a copy of the current settings, so the other fields keep their values when it is
    // written back.
    Settings s = Settings::current();
    s.closeToTray = setting;
    Settings::setCurrent(s);
}
} // namespace

class TestWindowPresence : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void closing_data();
    void closing();
    void bringToFront_data();
    void bringToFront();
    void laterStartShowsTheWindow_data();
    void laterStartShowsTheWindow();
    void newConversationShowsAndAsks();
    void settingFlippedWhileRunning();

private:
    // Owned here; WindowPresence is handed the bare pointer, so it has to be detached before this
    // is reset.
    std::unique_ptr<QWindow> m_window;
};

void TestWindowPresence::init()
{
    m_window = std::make_unique<QWindow>();
    m_window->resize(200, 150);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    WindowPresence::instance()->attach(m_window.get());
}

void TestWindowPresence::cleanup()
{
    // Must come before the reset below, or WindowPresence would be left with a pointer to a
    // deleted window.
    WindowPresence::instance()->attach(nullptr);
    setCloseToTray(false, false);
    m_window.reset();
}

// Of the three combinations, only tray shown together with the setting on hides the window.
void TestWindowPresence::closing_data()
{
    QTest::addColumn<bool>("trayShown");
    QTest::addColumn<bool>("setting");
    QTest::addColumn<bool>("hides");
    QTest::newRow("default: closing quits") << true << false << false;
    QTest::newRow("close-to-tray: closing hides") << true << true << true;
    QTest::newRow("close-to-tray without a tray: closing quits") << false << true << false;
}

void TestWindowPresence::closing()
{
    QFETCH(bool, trayShown);
    QFETCH(bool, setting);
    QFETCH(bool, hides);
    setCloseToTray(trayShown, setting);
    QSignalSpy lastClosed(qGuiApp, &QGuiApplication::lastWindowClosed);
    // close() returns false when the close event was refused, which is how a window that merely
    // hides shows itself. Either way it is no longer visible.
    const bool wasClosed = m_window->close();
    QCOMPARE(wasClosed, !hides);
    QVERIFY(!m_window->isVisible());
    QCOMPARE(QGuiApplication::quitOnLastWindowClosed(), !hides);
    // A window that only hid does not end the program.
    if (hides)
        QCOMPARE(lastClosed.count(), 0);
}

void TestWindowPresence::settingFlippedWhileRunning()
{
    // The tray stays shown throughout, so the setting alone decides both closes.
    setCloseToTray(true, false);
    // The settings sheet turns it on after the start: the next close obeys.
    Settings s = Settings::current();
    s.closeToTray = true;
    Settings::setCurrent(s);
    QVERIFY(!m_window->close());
    QVERIFY(QGuiApplication::quitOnLastWindowClosed() == false);
    // The first close only hid the window; it is shown again so that the second close acts on a
    // visible one.
    WindowPresence::instance()->bringToFront();
    s.closeToTray = false;
    Settings::setCurrent(s);
    QVERIFY(m_window->close());
    QVERIFY(QGuiApplication::quitOnLastWindowClosed());
}

void TestWindowPresence::bringToFront_data()
{
    QTest::addColumn<bool>("minimised"); // else hidden
    QTest::newRow("hidden in the tray") << false;
    QTest::newRow("minimised") << true;
}

// A minimised window still counts as visible, so visibility alone would not prove it was restored;
// the window state is checked as well.
void TestWindowPresence::bringToFront()
{
    QFETCH(bool, minimised);
    if (minimised)
        m_window->setWindowStates(Qt::WindowMinimized);
    else
        m_window->hide();
    WindowPresence::instance()->bringToFront();
    QVERIFY(m_window->isVisible());
    QVERIFY(!(m_window->windowStates() & Qt::WindowMinimized));
}

void TestWindowPresence::laterStartShowsTheWindow_data()
{
    QTest::addColumn<QString>("handedOver");
    QTest::newRow("plain second start") << "";
    QTest::newRow("start with a link") << "quillmate://auth?api_key=k";
}

void TestWindowPresence::laterStartShowsTheWindow()
{
    QFETCH(QString, handedOver);
    QTemporaryDir dir;
    // The path lies in a temporary folder, which keeps this listener apart from that of a running
    // program. handOver() below has to use the same path.
    LocalDeepLinkSource source(dir.filePath(QStringLiteral("links")));
    QVERIFY(source.listen());
    connect(&source, &DeepLinkSource::activationRequested, WindowPresence::instance(),
            &WindowPresence::bringToFront);
    // Both on, so the close below hides the window and leaves something to bring back.
    setCloseToTray(true, true);
    m_window->close();
    QVERIFY(!m_window->isVisible());

    QVERIFY(LocalDeepLinkSource::handOver(dir.filePath(QStringLiteral("links")), handedOver));
    // The hand-over arrives through the event loop, so the check is repeated until the window
    // shows or time runs out.
    QTRY_VERIFY(m_window->isVisible());
}

void TestWindowPresence::newConversationShowsAndAsks()
{
    QSignalSpy asked(WindowPresence::instance(), &WindowPresence::newConversationRequested);
    m_window->hide();
    WindowPresence::instance()->requestNewConversation();
    // Checked without waiting: the window must be visible by the time requestNewConversation()
    // returns.
    QVERIFY(m_window->isVisible());
    QCOMPARE(asked.count(), 1);
}

QTEST_MAIN(TestWindowPresence)
#include "tst_window_presence.moc"
