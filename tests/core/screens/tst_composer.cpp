// The composer's operations on the chat state: attaching a file and voice input, driven through
// the file picker and speech recogniser doubles.
#include "screens/chat/chat_screen_state.h"
#include "doubles/fake_file_picker.h"
#include "doubles/fake_speech_recognizer.h"
#include "run_task.h"
#include "test_env.h"
#include "test_server.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr qint64 kLimit = 7340032;

// The fake server registers its answer under this path and counts the requests made to it, so both
// uses must match what the chat code calls.
const QByteArray kChatPath = "/openai/v1/chat/completions";
const QByteArray kAnswer = R"({"choices":[{"message":{"content":"It is noon."}}]})";

// Creates `name` of `size` bytes in `dir` (sparse, so a big one costs nothing).
QString makeFile(const QTemporaryDir &dir, const QString &name, qint64 size)
{
    // An empty return means the file could not be opened; attach() checks for it, so a broken
    // set-up is not mistaken for a refused attachment.
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    // Small files get a repeating alphabet so their content can be compared: size 26 gives exactly
    // "a" to "z", and size 27 would end in another "a". Size 0 and anything above 4096 take the
    // other branch.
    if (size > 0 && size <= 4096) {
        QByteArray bytes(size, '\0');
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char('a' + i % 26);
        file.write(bytes);
    } else {
        // Sets the length without writing any data, which is enough for tests that look only at
        // the size.
        file.resize(size);
    }
    return path;
}

// Takes the first argument of each recorded emission in the order it was sent, so a single list
// comparison checks the wording, the number and the order of the notices.
QStringList notices(const QSignalSpy &spy)
{
    QStringList texts;
    for (const QList<QVariant> &args : spy)
        texts.append(args.at(0).toString());
    return texts;
}
} // namespace

// Each test builds its own ChatScreenState on top of a fresh environment, temporary folder, picker
// double and recogniser double. A test sets up the doubles, drives state.composer(), then checks
// its properties, the spied signals, the recorded calls or m_env->log.
class TestComposer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each test function and around each data row, so
    // queued picks, recorded calls and log lines do not carry over.
    void init();
    void cleanup();

    void attach_data();
    void attach();
    void attachOffersTheTwelveExtensionsInOrder();
    void attachCancelledChangesNothing();
    void attachTooLargeIsNeverRead();
    void attachKeepsContentAndClears();
    void attachUnreadableFileKeepsEarlier();

    void dictationFillsFieldAndSendsFinal();
    void finalWithoutWordsKeepsListening();
    void typingWhileListeningIsOverwritten();
    void permission_data();
    void permission();
    void initialisationFailsThenRetries();
    void initialisesOncePerScreen();
    void listenFailureTurnsVoiceOff();
    void pressingWhileListeningStops();
    void errorsAndStatusesGoToDebugLog();
    void noRecognizerIsNotAvailable();

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Owned by the fixture: init() creates both doubles and cleanup() deletes them. Registering
    // them through setInstance() does not hand over ownership.
    FakeFilePicker *m_picker = nullptr;
    FakeSpeechRecognizer *m_speech = nullptr;
};

void TestComposer::init()
{
    m_env = std::make_unique<TestEnv>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_picker = new FakeFilePicker;
    FilePicker::setInstance(m_picker);
    m_speech = new FakeSpeechRecognizer;
    SpeechRecognizer::setInstance(m_speech);
}

void TestComposer::cleanup()
{
    // Unregister first, delete second; in the other order the global instance would briefly point
    // to a destroyed double. The screen under test is a local of the test function and is already
    // gone here.
    FilePicker::setInstance(nullptr);
    SpeechRecognizer::setInstance(nullptr);
    delete m_picker;
    delete m_speech;
    m_picker = nullptr;
    m_speech = nullptr;
    m_dir.reset();
    m_env.reset();
}

// Each pick is "name:size"; the picks run one after the other on the same screen.
void TestComposer::attach_data()
{
    QTest::addColumn<QStringList>("picks");
    // An empty name means that nothing must be attached once all the picks have run.
    QTest::addColumn<QString>("attachedName");
    QTest::addColumn<bool>("thumbnail");
    QTest::addColumn<QStringList>("expectedNotices");

    const QString tooLarge = QStringLiteral("File size exceeds the 7MB limit.");
    // The extension is matched without regard to case, and the name keeps the case it was picked
    // with. The rows expect a thumbnail for png and jpg, but not for jpeg.
    QTest::addRow("png upper case is a thumbnail") << QStringList { "photo.PNG:1000" } << "photo.PNG" << true << QStringList {};
    QTest::addRow("jpeg gets the file icon") << QStringList { "photo.jpeg:1000" } << "photo.jpeg" << false << QStringList {};
    QTest::addRow("jpg is a thumbnail") << QStringList { "photo.JPG:10" } << "photo.JPG" << true << QStringList {};
    // The limit is 7 * 1024 * 1024 = 7340032 bytes and is itself allowed: 7340033 is refused here,
    // and the next row accepts 7340032.
    QTest::addRow("one byte over the limit") << QStringList { "big.pdf:7340033" } << "" << false << QStringList { tooLarge };
    QTest::addRow("exactly the limit") << QStringList { "big.pdf:7340032" } << "big.pdf" << false << QStringList {};
    QTest::addRow("wav is audio") << QStringList { "voice.wav:44" } << "voice.wav" << false << QStringList {};
    // These seven extensions and the png, jpeg, jpg, pdf and wav of the other rows make up the
    // twelve on offer. Each pick replaces the one before, so a.mov remains; a refusal along the
    // way would show up as an unexpected notice.
    QTest::addRow("every table extension")
        << QStringList { "a.webp:1", "a.txt:1", "a.mp3:1", "a.ogg:1", "a.mp4:1", "a.webm:1", "a.mov:1" }
        << "a.mov" << false << QStringList {};
    // The word "null" is literal text in the expected notice, used when no type is found for the
    // name.
    QTest::addRow("unknown extension") << QStringList { "notes.qqzz:5" } << "" << false
                                       << QStringList { "Unsupported file type: null" };
    QTest::addRow("no dot, no type") << QStringList { "qqzzfile:5" } << "" << false
                                     << QStringList { "Unsupported file type: null" };
    QTest::addRow("known type, not supported") << QStringList { "archive.zip:5" } << "" << false
                                               << QStringList { "Unsupported file type: application/zip" };
    // The oga extension is not among the twelve offered, so this row passes only if the lookup by
    // the platform maps it to a supported type.
    QTest::addRow("platform lookup finds a supported type") << QStringList { "song.oga:5" } << "song.oga" << false
                                                            << QStringList {};
    QTest::addRow("second valid replaces the first") << QStringList { "photo.png:10", "doc.pdf:10" } << "doc.pdf"
                                                     << false << QStringList {};
    // The first pick is attached, the second fails on its type and the third on its size, although
    // png is supported. Both notices appear in that order, and photo.png stays with its thumbnail.
    QTest::addRow("refused second leaves the first")
        << QStringList { "photo.png:10", "notes.qqzz:5", "big.png:7340033" } << "photo.png" << true
        << QStringList { "Unsupported file type: null", tooLarge };
}

void TestComposer::attach()
{
    QFETCH(QStringList, picks);
    QFETCH(QString, attachedName);
    QFETCH(bool, thumbnail);
    QFETCH(QStringList, expectedNotices);

    ChatScreenState state;
    QSignalSpy noticeSpy(&state, &ChatScreenState::noticeRequested);
    for (const QString &pick : picks) {
        // Splits at the first colon: "photo.PNG:1000" gives the name "photo.PNG" and the size
        // 1000.
        const QString name = pick.section(QLatin1Char(':'), 0, 0);
        const qint64 size = pick.section(QLatin1Char(':'), 1).toLongLong();
        const QString path = makeFile(*m_dir, name, size);
        QVERIFY(!path.isEmpty());
        // One pick is queued for each call of handleAttachment(), with the size the file really
        // has.
        m_picker->picks.append(FilePicker::Picked { path, size });
        runTask(state.composer()->handleAttachment());
    }
    QCOMPARE(notices(noticeSpy), expectedNotices);
    QCOMPARE(state.composer()->hasAttachment(), !attachedName.isEmpty());
    QCOMPARE(state.composer()->attachedFileName(), attachedName);
    QCOMPARE(state.composer()->attachedFileIsThumbnail(), thumbnail);
    // attachedFile() is dereferenced only when something is attached; the rows with an empty name
    // stop at the checks above.
    if (state.composer()->hasAttachment()) {
        QCOMPARE(state.composer()->attachedFile()->path, m_dir->filePath(attachedName));
        QCOMPARE(state.composer()->attachedFileUrl(), QUrl::fromLocalFile(m_dir->filePath(attachedName)).toString());
    }
}

void TestComposer::attachOffersTheTwelveExtensionsInOrder()
{
    ChatScreenState state;
    // No pick is queued, since only the extension list handed to the picker matters here. The
    // exact comparison below fixes the order as well as the members.
    runTask(state.composer()->handleAttachment());
    QCOMPARE(m_picker->offered.size(), 1);
    QCOMPARE(m_picker->offered.first(),
             QStringList({ "png", "jpeg", "jpg", "webp", "pdf", "txt", "mp3", "wav", "ogg", "mp4", "webm", "mov" }));
}

void TestComposer::attachCancelledChangesNothing()
{
    ChatScreenState state;
    // A file is attached first, so that a cancel which wrongly cleared the attachment would be
    // noticed.
    m_picker->picks.append(FilePicker::Picked { makeFile(*m_dir, "a.png", 3), 3 });
    runTask(state.composer()->handleAttachment());
    // The spies start after the first attachment, so the zero counts below cover the cancelled
    // pick alone.
    QSignalSpy changed(state.composer(), &ComposerState::attachedFileChanged);
    QSignalSpy noticeSpy(&state, &ChatScreenState::noticeRequested);
    // An empty optional is how the picker double reports that the user chose nothing.
    m_picker->picks.append(std::nullopt);
    runTask(state.composer()->handleAttachment());
    QCOMPARE(state.composer()->attachedFileName(), QStringLiteral("a.png"));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(noticeSpy.size(), 0);
}

// The size the picker reports decides before any byte is read: a path that cannot be opened
// still gets the size notice, and nothing is attached.
void TestComposer::attachTooLargeIsNeverRead()
{
    ChatScreenState state;
    QSignalSpy noticeSpy(&state, &ChatScreenState::noticeRequested);
    // The file is never created, so only the reported size can lead to the notice. The value does
    // not fit in 32 bits, hence the LL suffix.
    m_picker->picks.append(FilePicker::Picked { m_dir->filePath("missing.mp4"), 5'000'000'000LL });
    runTask(state.composer()->handleAttachment());
    QCOMPARE(notices(noticeSpy), QStringList { "File size exceeds the 7MB limit." });
    QVERIFY(!state.composer()->hasAttachment());
    // An attempt to open the missing file would leave a log line, as
    // attachUnreadableFileKeepsEarlier() shows, so an empty log means that no read was tried.
    QVERIFY(m_env->log.isEmpty());
}

void TestComposer::attachKeepsContentAndClears()
{
    ChatScreenState state;
    // With 26 bytes makeFile() writes the alphabet exactly once, which is the content compared
    // below.
    const QString path = makeFile(*m_dir, "note.txt", 26);
    m_picker->picks.append(FilePicker::Picked { path, 26 });
    runTask(state.composer()->handleAttachment());
    QVERIFY(state.composer()->hasAttachment());
    QCOMPARE(state.composer()->attachedFile()->bytes, QByteArray("abcdefghijklmnopqrstuvwxyz"));
    QCOMPARE(state.composer()->attachedFile()->size, 26);
    QCOMPARE(state.composer()->attachedFile()->name, QStringLiteral("note.txt"));

    // Created after attaching, so the single signal counted below comes from clearAttachment().
    QSignalSpy changed(state.composer(), &ComposerState::attachedFileChanged);
    state.composer()->clearAttachment();
    QCOMPARE(changed.size(), 1);
    QVERIFY(!state.composer()->hasAttachment());
    QCOMPARE(state.composer()->attachedFileName(), QString());
    QCOMPARE(state.composer()->attachedFileUrl(), QString());
}

void TestComposer::attachUnreadableFileKeepsEarlier()
{
    ChatScreenState state;
    m_picker->picks.append(FilePicker::Picked { makeFile(*m_dir, "a.png", 3), 3 });
    // The type is supported and 10 bytes is under the limit, so this pick passes both of those
    // checks and fails only when the file is read.
    m_picker->picks.append(FilePicker::Picked { m_dir->filePath("gone.pdf"), 10 });
    runTask(state.composer()->handleAttachment());
    runTask(state.composer()->handleAttachment());
    QCOMPARE(state.composer()->attachedFileName(), QStringLiteral("a.png"));
    QCOMPARE(m_env->log.size(), 1);
    // Only the start of the message is compared; the rest may vary.
    QVERIFY(m_env->log.first().startsWith(QStringLiteral("Cannot read the attachment: ")));
}

void TestComposer::dictationFillsFieldAndSendsFinal()
{
    // Declared before the screen and so destroyed after it, which keeps the server alive for as
    // long as the screen can send requests.
    TestServer server;
    server.on("POST", kChatPath, TestServer::json(kAnswer));
    m_env->useServer(server);
    m_env->signIn(QStringLiteral("key-1"));

    ChatScreenState state;
    QSignalSpy fieldSpy(state.composer(), &ComposerState::textChanged);
    runTask(state.composer()->toggleListening());
    QVERIFY(state.composer()->isListening());
    QVERIFY(m_speech->listening);
    // Permission is checked first, then the recogniser is initialised, and only then does
    // listening start.
    QCOMPARE(m_speech->calls, QStringList({ "hasPermission", "initialize", "listen" }));

    const QStringList partials = { "what", "what time", "what time is", "what time is it" };
    for (const QString &words : partials) {
        // Each partial result replaces the whole field instead of being appended: after "what" and
        // "what time" the field holds "what time".
        m_speech->emitResult(words, false);
        QCOMPARE(state.composer()->text(), words);
        QVERIFY(state.composer()->isListening());
    }
    // Partial results must not send anything; only the final one does.
    QVERIFY(server.requestsTo(kChatPath).isEmpty());

    // The final result switches listening off at once, while the request is sent through the event
    // loop, so the checks on the server below have to wait.
    m_speech->emitResult(QStringLiteral("what time is it"), true);
    QVERIFY(!state.composer()->isListening());
    QTRY_COMPARE(server.requestsTo(kChatPath).size(), 1);
    // Waiting for loading to end means the answer has been handled before the field and the
    // message list are examined.
    QTRY_VERIFY(!state.isLoading());
    const QByteArray body = server.requestsTo(kChatPath).first().body;
    // The words may be sent as a plain string or as a text part, so either form in the body
    // passes.
    QVERIFY2(body.contains(R"("content":"what time is it")") || body.contains(R"("text":"what time is it")"),
             body.constData());
    // The dictated words leave the field once they are sent.
    QCOMPARE(state.composer()->text(), QString());
    const ChatMessages &messages = state.conversation()->messageList();
    QVERIFY(messages.size() >= 2);
}

void TestComposer::finalWithoutWordsKeepsListening()
{
    ChatScreenState state;
    runTask(state.composer()->toggleListening());
    // Started after listening is on. No loading change and an empty message list together show
    // that an empty final result sends nothing.
    QSignalSpy loading(&state, &ChatScreenState::isLoadingChanged);
    m_speech->emitResult(QString(), true);
    QVERIFY(state.composer()->isListening());
    QCOMPARE(state.composer()->text(), QString());
    QCOMPARE(loading.size(), 0);
    QVERIFY(state.conversation()->messageList().empty());
}

void TestComposer::typingWhileListeningIsOverwritten()
{
    ChatScreenState state;
    runTask(state.composer()->toggleListening());
    m_speech->emitResult(QStringLiteral("hello"), false);
    // This edit lasts only until the next partial result, which overwrites it: "hello typed"
    // becomes "hello there".
    state.composer()->setText(QStringLiteral("hello typed"));
    m_speech->emitResult(QStringLiteral("hello there"), false);
    QCOMPARE(state.composer()->text(), QStringLiteral("hello there"));
}

void TestComposer::permission_data()
{
    QTest::addColumn<bool>("granted");
    QTest::addColumn<bool>("grantOnRequest");
    QTest::addColumn<QStringList>("expectedCalls");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QStringList>("expectedNotices");

    QTest::addRow("granted") << true << false << QStringList { "hasPermission", "initialize", "listen" } << true
                             << QStringList {};
    QTest::addRow("granted on request") << false << true
                                        << QStringList { "hasPermission", "requestPermission", "initialize", "listen" }
                                        << true << QStringList {};
    // After a refusal the sequence ends at requestPermission, so the recogniser is neither
    // initialised nor started.
    QTest::addRow("refused") << false << false << QStringList { "hasPermission", "requestPermission" } << false
                             << QStringList { "Microphone permission is required for voice input" };
}

void TestComposer::permission()
{
    QFETCH(bool, granted);
    QFETCH(bool, grantOnRequest);
    QFETCH(QStringList, expectedCalls);
    QFETCH(bool, listening);
    QFETCH(QStringList, expectedNotices);

    // Both flags must be set before toggleListening(), because the double answers the permission
    // calls from them during that run.
    m_speech->permissionGranted = granted;
    m_speech->grantOnRequest = grantOnRequest;
    ChatScreenState state;
    QSignalSpy noticeSpy(&state, &ChatScreenState::noticeRequested);
    runTask(state.composer()->toggleListening());
    QCOMPARE(m_speech->calls, expectedCalls);
    QCOMPARE(state.composer()->isListening(), listening);
    QCOMPARE(notices(noticeSpy), expectedNotices);
}

void TestComposer::initialisationFailsThenRetries()
{
    m_speech->available = false;
    ChatScreenState state;
    QSignalSpy noticeSpy(&state, &ChatScreenState::noticeRequested);
    runTask(state.composer()->toggleListening());
    QCOMPARE(notices(noticeSpy), QStringList { "Speech recognition not available" });
    QVERIFY(!state.composer()->isListening());
    QCOMPARE(m_speech->calls, QStringList({ "hasPermission", "initialize" }));

    // A failed initialisation leaves no handlers behind.
    m_speech->emitResult(QStringLiteral("stray"), false);
    QCOMPARE(state.composer()->text(), QString());

    m_speech->available = true;
    // Clearing the record makes the next comparison cover the retry alone. It must contain
    // "initialize" again, since a failed attempt does not count as done.
    m_speech->calls.clear();
    runTask(state.composer()->toggleListening());
    QCOMPARE(m_speech->calls, QStringList({ "hasPermission", "initialize", "listen" }));
    QVERIFY(state.composer()->isListening());
    m_speech->emitResult(QStringLiteral("once"), false);
    QCOMPARE(state.composer()->text(), QStringLiteral("once"));
}

void TestComposer::initialisesOncePerScreen()
{
    {
        ChatScreenState state;
        runTask(state.composer()->toggleListening());
        // The second press stops listening, so the third one is a new start on a screen that is
        // already initialised. Permission is still checked at that start, but "initialize" is not
        // repeated.
        runTask(state.composer()->toggleListening());
        m_speech->calls.clear();
        runTask(state.composer()->toggleListening());
        QCOMPARE(m_speech->calls, QStringList({ "hasPermission", "listen" }));

        // One handler per screen: a result is handled once.
        QSignalSpy fieldSpy(state.composer(), &ComposerState::textChanged);
        m_speech->emitResult(QStringLiteral("one"), false);
        QCOMPARE(fieldSpy.size(), 1);
    }
    // A new screen initialises again; the old screen's handlers are gone.
    ChatScreenState next;
    m_speech->calls.clear();
    runTask(next.composer()->toggleListening());
    // The recogniser double is the same object as before, so the repeated "initialize" shows that
    // the composer remembers this per screen.
    QCOMPARE(m_speech->calls, QStringList({ "hasPermission", "initialize", "listen" }));
    m_speech->emitStatus(QStringLiteral("listening"));
    // The log must hold exactly one line; a handler left over from the destroyed screen would add
    // a second.
    QCOMPARE(m_env->log, QStringList { "Speech recognition status: listening" });
}

void TestComposer::listenFailureTurnsVoiceOff()
{
    // Makes the listen call of the double fail with this text, which must then appear at the end
    // of the logged error.
    m_speech->listenFailsWith = QStringLiteral("no input device");
    ChatScreenState state;
    QSignalSpy listening(state.composer(), &ComposerState::isListeningChanged);
    runTask(state.composer()->toggleListening());
    QVERIFY(!state.composer()->isListening());
    QCOMPARE(listening.size(), 2); // on, then off again
    QCOMPARE(m_env->log, QStringList { "Error starting speech recognition: no input device" });
}

void TestComposer::pressingWhileListeningStops()
{
    ChatScreenState state;
    runTask(state.composer()->toggleListening());
    QVERIFY(state.composer()->isListening());
    m_speech->calls.clear();
    runTask(state.composer()->toggleListening());
    // Stopping goes straight to "stop", with no permission check or initialisation before it.
    QCOMPARE(m_speech->calls, QStringList { "stop" });
    QVERIFY(!state.composer()->isListening());
    QVERIFY(!m_speech->listening);
}

void TestComposer::errorsAndStatusesGoToDebugLog()
{
    ChatScreenState state;
    runTask(state.composer()->toggleListening());
    m_speech->emitStatus(QStringLiteral("listening"));
    m_speech->emitError(QStringLiteral("audio overrun"));
    m_speech->emitStatus(QStringLiteral("notListening"));
    // Comparing the whole list checks that errors and statuses share one log, in the order they
    // arrived and each with its own prefix.
    QCOMPARE(m_env->log, QStringList({ "Speech recognition status: listening",
                                       "Speech recognition error: audio overrun",
                                       "Speech recognition status: notListening" }));
    // The recogniser stopping by itself leaves voice input on until the user presses again.
    QVERIFY(state.composer()->isListening());
}

void TestComposer::noRecognizerIsNotAvailable()
{
    // Removes the double that init() registered. The fixture still holds it through m_speech, so
    // cleanup() deletes it as usual.
    SpeechRecognizer::setInstance(nullptr);
    ChatScreenState state;
    QSignalSpy noticeSpy(&state, &ChatScreenState::noticeRequested);
    runTask(state.composer()->toggleListening());
    // The user sees the same notice as when initialisation fails, so a missing recogniser and an
    // unavailable one look alike.
    QCOMPARE(notices(noticeSpy), QStringList { "Speech recognition not available" });
    QVERIFY(!state.composer()->isListening());
}

// Provides a main() with a core application and no GUI; the waiting checks need its event loop.
// The moc file has to be included below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestComposer)
#include "tst_composer.moc"
