// Text-to-speech on QTextToSpeech. Under scripts/headless.sh (PulseAudio with a null sink) the
// engine really speaks, in real time; without a sound server it fails at once, and both ways a
// reading ends with finished().
#include "speech/qt_text_to_speech.h"
#include "run_task.h"
#include "test_env.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

namespace {
bool hasSoundServer()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QString::fromLocal8Bit(runtime) + QStringLiteral("/pulse/native"));
}
} // namespace

class TestTextToSpeech : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scales_data();
    void scales();
    void settingsReachTheEngine();
    void speakingEndsWithFinished();
    void stopEndsTheReading();
};

void TestTextToSpeech::scales_data()
{
    QTest::addColumn<double>("pitch");
    QTest::addColumn<double>("qtPitch");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("qtRate");
    QTest::addRow("normal") << 1.0 << 0.0 << 0.5 << 0.0;
    QTest::addRow("low and slow") << 0.5 << -0.5 << 0.0 << -1.0;
    QTest::addRow("high and fast") << 2.0 << 1.0 << 1.0 << 1.0;
    QTest::addRow("beyond the scales") << 3.0 << 1.0 << 2.0 << 1.0;
    QTest::addRow("below the scales") << -1.0 << -1.0 << -0.5 << -1.0;
}

void TestTextToSpeech::scales()
{
    QFETCH(double, pitch);
    QFETCH(double, qtPitch);
    QFETCH(double, rate);
    QFETCH(double, qtRate);
    QCOMPARE(QtTextToSpeech::toQtPitch(pitch), qtPitch);
    QCOMPARE(QtTextToSpeech::toQtRate(rate), qtRate);
}

// The chat screen's settings (en-US, pitch 1.0, rate 0.5) are the engine's normal voice. They are
// made as the screen opens; the engine, which connects to the sound server, waits for the first
// reading and gets them then.
void TestTextToSpeech::settingsReachTheEngine()
{
    TestEnv env;
    QtTextToSpeech tts;
    runTask(tts.setLanguage(QStringLiteral("en-US")));
    runTask(tts.setPitch(1.5));
    runTask(tts.setSpeechRate(0.25));
    QVERIFY(!tts.engineLoaded());
    QVERIFY(tts.engineName().isEmpty());
    QCOMPARE(tts.qtPitch(), 0.5);
    QCOMPARE(tts.qtRate(), -0.5);

    runTask(tts.speak(QStringLiteral("Hi.")));
    QVERIFY(tts.engineLoaded());
    QVERIFY(!tts.engineName().isEmpty());
    QCOMPARE(tts.qtPitch(), 0.5);
    QCOMPARE(tts.qtRate(), -0.5);
    // Once loaded, a change goes straight to the engine.
    runTask(tts.setPitch(1.0));
    runTask(tts.setSpeechRate(0.5));
    QCOMPARE(tts.qtPitch(), 0.0);
    QCOMPARE(tts.qtRate(), 0.0);
    runTask(tts.stop());
}

void TestTextToSpeech::speakingEndsWithFinished()
{
    TestEnv env;
    QtTextToSpeech tts;
    runTask(tts.setPitch(1.0));
    QSignalSpy finished(&tts, &TextToSpeech::finished);
    QElapsedTimer clock;
    clock.start();
    runTask(tts.speak(QStringLiteral("Hello there. It is a fine day for a test.")));
    QCOMPARE(finished.size(), 0); // never before speak() has returned
    QVERIFY(finished.wait(20000));
    if (hasSoundServer()) {
        // Spoken in real time: the sentence takes well over a second.
        QVERIFY2(clock.elapsed() > 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(env.log.isEmpty());
    }
    QTest::qWait(200);
    QCOMPARE(finished.size(), 1);
}

void TestTextToSpeech::stopEndsTheReading()
{
    if (!hasSoundServer())
        QSKIP("Needs a sound server: run under scripts/headless.sh");
    TestEnv env;
    QtTextToSpeech tts;
    QSignalSpy finished(&tts, &TextToSpeech::finished);
    QElapsedTimer clock;
    clock.start();
    runTask(tts.speak(QStringLiteral("This is a long sentence that would take many seconds to read aloud to the end, "
                                     "so stopping it early must end the reading at once.")));
    QTest::qWait(500);
    runTask(tts.stop());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
    QVERIFY(clock.elapsed() < 5000);
}

QTEST_GUILESS_MAIN(TestTextToSpeech)
#include "tst_text_to_speech.moc"
