// The quick-ask shortcut's view state over the global-shortcuts double: the row follows what the
// desktop offers, and only a press of the quick-ask shortcut itself shows the window.

#include "doubles/fake_global_shortcuts.h"
#include "screens/settings/quick_ask_shortcut_state.h"

#include <QSignalSpy>
#include <QTest>

class TestQuickAskShortcut : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rowFollowsTheDesktop();
    void pressShowsTheWindow_data();
    void pressShowsTheWindow();
};

void TestQuickAskShortcut::rowFollowsTheDesktop()
{
    QuickAskShortcutState none(nullptr);
    QVERIFY(!none.isAvailable());
    none.registerShortcut(); // nothing to ask: no crash, no state
    QVERIFY(!none.isBusy());

    FakeGlobalShortcuts desktop;
    QuickAskShortcutState state(&desktop);
    QSignalSpy changed(&state, &QuickAskShortcutState::availableChanged);
    QVERIFY(!state.isAvailable());
    state.registerShortcut();
    QVERIFY(desktop.registrations.isEmpty());
    // The desktop answers the probe a moment after the start.
    desktop.setAvailable(true);
    QCOMPARE(changed.count(), 1);
    QVERIFY(state.isAvailable());
}

void TestQuickAskShortcut::pressShowsTheWindow_data()
{
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<int>("shown");
    QTest::addRow("the quick-ask shortcut") << QStringLiteral("quick-ask") << 1;
    QTest::addRow("another application's shortcut") << QStringLiteral("something-else") << 0;
}

void TestQuickAskShortcut::pressShowsTheWindow()
{
    QFETCH(QString, pressed);
    QFETCH(int, shown);
    FakeGlobalShortcuts desktop;
    desktop.setAvailable(true);
    QuickAskShortcutState state(&desktop);
    QSignalSpy requested(&state, &QuickAskShortcutState::quickAskRequested);
    desktop.press(pressed);
    QCOMPARE(requested.count(), shown);
}

QTEST_GUILESS_MAIN(TestQuickAskShortcut)
#include "tst_quick_ask_shortcut.moc"
