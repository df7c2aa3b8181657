// The caret stops blinking after a pause without input and blinks again at the next input;
// events that are not input leave it paused.
#include "app/caret_blink_pause.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <memory>

using EventMaker = std::function<QEvent *()>;
// Registered as a meta-type so that a test row can carry a maker and QFETCH can read it back. Rows
// hold makers, not events, so each event is built only when its row runs.
Q_DECLARE_METATYPE(EventMaker)

class TestCaretBlinkPause : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void pausesAfterQuietTime();
    void inputResumes_data();
    void inputResumes();
    void destructionRestoresBlinking();
    void noBlinkingToPause();

private:
    int m_desktopFlashTime = 0;
};

void TestCaretBlinkPause::init()
{
    // Runs before every test function and every data row, so a flash time of 0 left by one case
    // cannot reach the next.
    QGuiApplication::styleHints()->setCursorFlashTime(1000);
    // Read back instead of assuming 1000, so later comparisons use what the style hints really
    // report.
    m_desktopFlashTime = QGuiApplication::styleHints()->cursorFlashTime();
}

void TestCaretBlinkPause::pausesAfterQuietTime()
{
    CaretBlinkPause pause(std::chrono::milliseconds(50));
    QVERIFY(!pause.isPaused());
    QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), m_desktopFlashTime);
    QTRY_VERIFY(pause.isPaused());
    QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 0);
}

void TestCaretBlinkPause::inputResumes_data()
{
    QTest::addColumn<EventMaker>("make");
    QTest::addColumn<bool>("resumes");
    const QPointF at(5, 5);
    QTest::addRow("key press") << EventMaker([] { return new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"); })
                               << true;
    QTest::addRow("mouse press") << EventMaker([at] {
        return new QMouseEvent(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    }) << true;
    QTest::addRow("mouse move") << EventMaker([at] {
        return new QMouseEvent(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    }) << true;
    QTest::addRow("wheel") << EventMaker([at] {
        return new QWheelEvent(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    }) << true;
    // The last three rows must leave the caret paused; a release counts as no input when no press
    // came with it.
    QTest::addRow("key release alone") << EventMaker([] {
        return new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
    }) << false;
    QTest::addRow("a timer") << EventMaker([] { return new QTimerEvent(1); }) << false;
    QTest::addRow("a repaint") << EventMaker([] { return new QEvent(QEvent::UpdateRequest); }) << false;
}

void TestCaretBlinkPause::inputResumes()
{
    QFETCH(EventMaker, make);
    QFETCH(bool, resumes);
    CaretBlinkPause pause(std::chrono::milliseconds(50));
    QTRY_VERIFY(pause.isPaused());
    QObject receiver;
    // sendEvent() does not take ownership, so the test keeps the event and frees it.
    std::unique_ptr<QEvent> event(make());
    QCoreApplication::sendEvent(&receiver, event.get());
    // sendEvent() delivers before it returns, so the state is checked at once, well before another
    // 50 ms of quiet could pause the caret again.
    QCOMPARE(pause.isPaused(), !resumes);
    QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), resumes ? m_desktopFlashTime : 0);
    // Quiet again: paused again.
    QTRY_VERIFY(pause.isPaused());
}

void TestCaretBlinkPause::destructionRestoresBlinking()
{
    {
        CaretBlinkPause pause(std::chrono::milliseconds(10));
        // The caret must really be paused before the scope ends, otherwise the destructor would
        // have nothing to restore and the check below would prove nothing.
        QTRY_VERIFY(pause.isPaused());
    }
    QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), m_desktopFlashTime);
}

void TestCaretBlinkPause::noBlinkingToPause()
{
    // The desktop turned blinking off: nothing to pause, nothing to restore later.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    {
        CaretBlinkPause pause(std::chrono::milliseconds(10));
        // Something that must not happen cannot be polled for, so this waits five times the 10 ms
        // quiet time.
        QTest::qWait(50);
        QVERIFY(!pause.isPaused());
    }
    QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 0);
}

QTEST_MAIN(TestCaretBlinkPause)
#include "tst_caret_blink_pause.moc"
