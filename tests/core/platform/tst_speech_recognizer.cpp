// The pocketsphinx recogniser on speech made by espeak-ng (what_time.wav: "what time is it",
// 16 kHz mono), recognised against a small grammar because the general language model hears
// synthetic speech badly.
#include "screens/chat/chat_screen_state.h"
#include "voice/pocketsphinx_speech_recognizer.h"
#include "run_task.h"
#include "test_env.h"
#include "test_server.h"

#include <QAudioDevice>
#include <QBuffer>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {
// Runs PocketsphinxSpeechRecognizer on a recorded phrase and checks the words it signals. The
// sound comes from a QBuffer of PCM samples set as audio feed or, in the last test, from a
// loopback microphone. The order is fixed: configure, initialize(), then listen(), which throws
// when no initialize() has succeeded. Partial and final results arrive through the same signal
// while the event loop runs, and resultsOf sorts them by their flag. One test puts the recogniser
// behind ChatScreenState and follows the words into a chat request.
const QString kData = QStringLiteral(QUILLMATE_PLATFORM_TEST_DATA);
const QByteArray kChatPath = "/openai/v1/chat/completions";

// The PCM samples of a canonical 44-byte-header WAV.
QByteArray pcmOf(const QString &wavPath)
{
    QFile file(wavPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray wav = file.readAll();
    const int data = wav.indexOf("data");
    // The tag is followed by a four-byte size, hence the 8: with `data` at offset 36 the samples
    // begin at 44. No tag gives an empty array, as does a file that cannot be opened.
    return data < 0 ? QByteArray() : wav.mid(data + 8);
}

// Returns a recogniser that is configured but not initialised, so the caller can still add a feed
// or an input device before initialize().
std::unique_ptr<PocketsphinxSpeechRecognizer> grammarRecognizer()
{
    auto recognizer = std::make_unique<PocketsphinxSpeechRecognizer>();
    recognizer->setGrammarFile(kData + QStringLiteral("/phrases.gram"));
    return recognizer;
}

// The first argument of a result signal is the text and the second tells final from partial; the
// order of arrival is kept.
QStringList resultsOf(const QSignalSpy &spy, bool final)
{
    QStringList words;
    for (const QList<QVariant> &args : spy) {
        if (args.at(1).toBool() == final)
            words.append(args.at(0).toString());
    }
    return words;
}
} // namespace

// The tests make their own recognisers, so a loaded model or a half-heard utterance does not carry
// over from one to the next.
class TestSpeechRecognizer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recognisesFedSpeech();
    void dictationThroughTheChatState();
    void stopDropsTheUtterance();
    void missingModelIsNotAvailable();
    void listenBeforeInitialiseThrows();
    void loopbackMicrophone();
};

void TestSpeechRecognizer::recognisesFedSpeech()
{
    // Declared before the recogniser, which is given only a pointer to it: locals are destroyed in
    // reverse, so the feed outlives its reader.
    QBuffer feed;
    feed.setData(pcmOf(kData + QStringLiteral("/what_time.wav")));
    QVERIFY(feed.size() > 32000);
    QVERIFY(feed.open(QIODevice::ReadOnly));

    auto recognizer = grammarRecognizer();
    recognizer->setAudioFeed(&feed);
    QVERIFY(runTask(recognizer->hasPermission()));
    QVERIFY(runTask(recognizer->initialize()));
    QVERIFY(runTask(recognizer->initialize())); // a second call answers at once

    // The spies are set before listen(), or the first status, listening, could be missed.
    QSignalSpy results(recognizer.get(), &SpeechRecognizer::result);
    QSignalSpy statuses(recognizer.get(), &SpeechRecognizer::status);
    runTask(recognizer->listen());
    QVERIFY(recognizer->isListening());
    QTRY_VERIFY_WITH_TIMEOUT(!resultsOf(results, true).isEmpty(), 10000);

    QCOMPARE(resultsOf(results, true), QStringList { "what time is it" });
    const QStringList partials = resultsOf(results, false);
    QVERIFY2(partials.size() >= 2, qPrintable(partials.join(" | ")));
    // Starting from an empty string, a partial has to be a beginning of the phrase and longer than
    // the one before, as in what, what time, what time is. A repeated or revised guess fails.
    QString previous;
    for (const QString &partial : partials) {
        QVERIFY2(QStringLiteral("what time is it").startsWith(partial), qPrintable(partial));
        QVERIFY(partial.size() > previous.size());
        previous = partial;
    }
    // Nobody called stop(): the final result ends the listening by itself.
    QVERIFY(!recognizer->isListening());
    QCOMPARE(statuses.first().at(0).toString(), QStringLiteral("listening"));
    QCOMPARE(statuses.last().at(0).toString(), QStringLiteral("done"));
}

void TestSpeechRecognizer::dictationThroughTheChatState()
{
    TestEnv env;
    TestServer server;
    server.on("POST", kChatPath, TestServer::json(R"({"choices":[{"message":{"content":"Noon."}}]})"));
    env.useServer(server);
    env.signIn(QStringLiteral("key-7"));

    QBuffer feed;
    feed.setData(pcmOf(kData + QStringLiteral("/what_time.wav")));
    QVERIFY(feed.open(QIODevice::ReadOnly));
    auto recognizer = grammarRecognizer();
    recognizer->setAudioFeed(&feed);
    // Only a bare pointer is registered; the recogniser still belongs to this function, so the
    // instance is set back to null once the answer is in.
    SpeechRecognizer::setInstance(recognizer.get());

    ChatScreenState state;
    QStringList fieldTexts;
    connect(state.composer(), &ComposerState::textChanged, this,
            [&] { fieldTexts.append(state.composer()->text()); });
    runTask(state.composer()->toggleListening());
    QVERIFY(state.composer()->isListening());
    // The test sends nothing itself: the request appears because the final result makes the chat
    // state send the text.
    QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo(kChatPath).size(), 1, 10000);
    QTRY_VERIFY(!state.isLoading());
    SpeechRecognizer::setInstance(nullptr);

    QVERIFY(!state.composer()->isListening());
    QVERIFY(server.requestsTo(kChatPath).first().body.contains("what time is it"));
    // The field filled word by word, then emptied by the send.
    QVERIFY2(fieldTexts.contains(QStringLiteral("what time")), qPrintable(fieldTexts.join(" | ")));
    QVERIFY(fieldTexts.contains(QStringLiteral("what time is it")));
    QCOMPARE(state.composer()->text(), QString());
    QVERIFY(env.log.contains(QStringLiteral("Speech recognition status: listening")));
}

void TestSpeechRecognizer::stopDropsTheUtterance()
{
    QBuffer feed;
    feed.setData(pcmOf(kData + QStringLiteral("/what_time.wav")));
    QVERIFY(feed.open(QIODevice::ReadOnly));
    auto recognizer = grammarRecognizer();
    recognizer->setAudioFeed(&feed);
    QVERIFY(runTask(recognizer->initialize()));
    QSignalSpy results(recognizer.get(), &SpeechRecognizer::result);
    runTask(recognizer->listen());
    runTask(recognizer->stop());
    QVERIFY(!recognizer->isListening());
    // Time for a late result to show up; neither a partial nor a final one may come.
    QTest::qWait(500);
    QCOMPARE(results.size(), 0);

    // Listening again starts a fresh utterance from where the feed is.
    feed.seek(0);
    runTask(recognizer->listen());
    QTRY_VERIFY_WITH_TIMEOUT(!resultsOf(results, true).isEmpty(), 10000);
    QCOMPARE(resultsOf(results, true), QStringList { "what time is it" });
}

void TestSpeechRecognizer::missingModelIsNotAvailable()
{
    PocketsphinxSpeechRecognizer recognizer;
    recognizer.setModelDirectory(QStringLiteral("/nonexistent/model"));
    QSignalSpy errors(&recognizer, &SpeechRecognizer::error);
    // A missing file is an ordinary answer here: initialize() gives false and one error signal,
    // and only listen() after it throws.
    QVERIFY(!runTask(recognizer.initialize()));
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors.first().at(0).toString().startsWith(QStringLiteral("Missing speech model file: ")));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(recognizer.listen()));
}

void TestSpeechRecognizer::listenBeforeInitialiseThrows()
{
    PocketsphinxSpeechRecognizer recognizer;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(recognizer.listen()));
    QVERIFY(!recognizer.isListening());
}

// The microphone path end to end: PulseAudio's "loopmic" records what is played into the null
// sink (scripts/headless.sh sets both up).
void TestSpeechRecognizer::loopbackMicrophone()
{
    QAudioDevice loopmic;
    for (const QAudioDevice &device : QMediaDevices::audioInputs()) {
        if (device.id() == "loopmic")
            loopmic = device;
    }
    if (loopmic.isNull() || QStandardPaths::findExecutable(QStringLiteral("paplay")).isEmpty())
        QSKIP("No loopback microphone: run under scripts/headless.sh");

    auto recognizer = grammarRecognizer();
    recognizer->setInputDeviceId("loopmic");
    QVERIFY(runTask(recognizer->hasPermission()));
    QVERIFY(runTask(recognizer->initialize()));
    QSignalSpy results(recognizer.get(), &SpeechRecognizer::result);
    // Listening starts before the player does, so the first word is not lost.
    runTask(recognizer->listen());
    QVERIFY(recognizer->isListening());

    QProcess player;
    player.start(QStringLiteral("paplay"), { QStringLiteral("--device=nullsink"),
                                             kData + QStringLiteral("/what_time.wav") });
    QVERIFY(player.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!resultsOf(results, true).isEmpty(), 15000);
    player.waitForFinished();
    QCOMPARE(resultsOf(results, true), QStringList { "what time is it" });
    QVERIFY(!resultsOf(results, false).isEmpty());
}

QTEST_GUILESS_MAIN(TestSpeechRecognizer)
#include "tst_speech_recognizer.moc"
