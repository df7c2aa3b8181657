// Attachments that come without the paperclip: a file dropped on the window and a picture pasted
// from the clipboard, checked by the paperclip's rules; and what the sent message keeps of them.
#include "screens/chat/chat_screen_state.h"
#include "doubles/fake_clipboard.h"
#include "run_task.h"
#include "test_env.h"
#include "test_server.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
// The limit is inclusive: the drop table below accepts a file of exactly kLimit bytes and refuses
// one of kLimit + 1. It is a qint64 because the rows stream it into the "size" column, and QTest
// insists that a streamed value has the column's exact type.
constexpr qint64 kLimit = ComposerState::kMaxAttachmentBytes;

// Gives back the full path, or an empty string when the file cannot be opened for writing. The
// content is nothing but zero bytes, so whatever the composer decides about such a file's type
// comes from its name. The file goes away with dir.
QString makeFile(const QTemporaryDir &dir, const QString &name, qint64 size)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.resize(size); // sparse: a big one costs nothing
    return path;
}

// Collects the first argument of each emission, in the order they came. Comparing the whole list
// checks the texts, their order and their number at once, and an empty list stands for "no
// notice".
QStringList notices(const QSignalSpy &spy)
{
    QStringList texts;
    for (const QList<QVariant> &args : spy)
        texts.append(args.at(0).toString());
    return texts;
}

// A picture whose PNG cannot shrink: random pixels.
QImage noise(int width, int height)
{
    // Format_RGB32 keeps one pixel in 32 bits, which is what allows a scan line to be written as
    // an array of quint32.
    QImage image(width, height, QImage::Format_RGB32);
    auto *random = QRandomGenerator::global();
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        // The format wants its top byte to be 0xff, so the OR forces it. That leaves 24 random
        // bits, three incompressible bytes, for each pixel.
        for (int x = 0; x < width; ++x)
            line[x] = random->generate() | 0xff000000u;
    }
    return image;
}
} // namespace

// QtTest runs init() and cleanup() around every test function and around every data row, so no row
// sees an attachment, a file or a clipboard picture left by the row before it.
class TestAttachmentIntake : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void drop_data();
    void drop();
    void dropTakesTheFirstLocalFile();
    void paste_data();
    void paste();
    void pastedPictureOverTheLimit();
    void sentMessageKeepsItsAttachment();
    void sentAttachmentIsKnownByItsText();
    void reactions();

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Held by value for the whole run because its address is what init() installs as the
    // clipboard; only its content is replaced between rows.
    FakeClipboard m_clipboard;
};

void TestAttachmentIntake::init()
{
    m_env = std::make_unique<TestEnv>();
    m_dir = std::make_unique<QTemporaryDir>();
    // Assigning a fresh object drops the picture an earlier row left behind while the address
    // stays the same.
    m_clipboard = FakeClipboard();
    Clipboard::setInstance(&m_clipboard);
}

void TestAttachmentIntake::cleanup()
{
    // The installed pointer is taken back first, so nothing reaches the fake between two tests.
    // The rest is torn down in the reverse order of init().
    Clipboard::setInstance(nullptr);
    m_dir.reset();
    m_env.reset();
}

// The paperclip's table, through a drop.
void TestAttachmentIntake::drop_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    // One flag serves twice in drop(): as the expected return value of attachDroppedFiles() and as
    // the expected hasAttachment().
    QTest::addColumn<bool>("attached");
    QTest::addColumn<bool>("thumbnail");
    QTest::addColumn<QStringList>("expectedNotices");

    const QString tooLarge = QStringLiteral("File size exceeds the 7MB limit.");
    // A hundred zero bytes are no picture, yet the row expects a thumbnail: the ending of the name
    // decides, not the content.
    QTest::addRow("png") << "photo.png" << qint64(100) << true << true << QStringList {};
    QTest::addRow("pdf") << "paper.pdf" << qint64(100) << true << false << QStringList {};
    QTest::addRow("exactly the limit") << "big.pdf" << kLimit << true << false << QStringList {};
    QTest::addRow("one byte over the limit") << "big.pdf" << kLimit + 1 << false << false << QStringList { tooLarge };
    // An ending nobody knows has no MIME type, and the notice then says "null" in its place. The
    // zip row differs: its type is known and named, but is not on the supported list.
    QTest::addRow("unknown type") << "notes.qqzz" << qint64(5) << false << false
                                  << QStringList { "Unsupported file type: null" };
    QTest::addRow("known type, not supported") << "archive.zip" << qint64(5) << false << false
                                               << QStringList { "Unsupported file type: application/zip" };
    // A size of zero is a valid attachment and must not be taken for a failed read.
    QTest::addRow("empty file") << "empty.txt" << qint64(0) << true << false << QStringList {};
}

void TestAttachmentIntake::drop()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(bool, attached);
    QFETCH(bool, thumbnail);
    QFETCH(QStringList, expectedNotices);

    ChatScreenState state;
    // The spy has to exist before the drop, since it records only what is emitted after its
    // construction.
    QSignalSpy noticeSpy(&state, &ChatScreenState::noticeRequested);
    const QString path = makeFile(*m_dir, name, size);
    QCOMPARE(state.composer()->attachDroppedFiles({ QUrl::fromLocalFile(path) }), attached);
    QCOMPARE(notices(noticeSpy), expectedNotices);
    QCOMPARE(state.composer()->hasAttachment(), attached);
    // The checks below read through attachedFile(), so a row whose file was refused has to stop
    // here.
    if (!attached)
        return;
    QCOMPARE(state.composer()->attachedFileName(), name);
    QCOMPARE(state.composer()->attachedFileIsThumbnail(), thumbnail);
    QCOMPARE(state.composer()->attachedFile()->size, size);
    // The content is loaded when the file is attached, not only its path remembered; in the row at
    // the limit this means all kLimit bytes.
    QCOMPARE(state.composer()->attachedFile()->bytes.size(), size);
    // A dropped file is shown by its file URL, whereas a pasted picture, having no file, gets a
    // data URL in paste().
    QCOMPARE(state.composer()->attachedFileUrl(), QUrl::fromLocalFile(path).toString());
}

void TestAttachmentIntake::dropTakesTheFirstLocalFile()
{
    ChatScreenState state;
    const QString first = makeFile(*m_dir, QStringLiteral("first.txt"), 3);
    const QString second = makeFile(*m_dir, QStringLiteral("second.txt"), 3);
    // The order matters: a web address, a folder, then two real files. The first two must be
    // passed over and the search must stop at first.txt, leaving second.txt unused.
    const QList<QUrl> urls { QUrl(QStringLiteral("https://example.org/a.png")), QUrl::fromLocalFile(m_dir->path()),
                             QUrl::fromLocalFile(first), QUrl::fromLocalFile(second) };
    QVERIFY(state.composer()->attachDroppedFiles(urls));
    QCOMPARE(state.composer()->attachedFileName(), QStringLiteral("first.txt"));

    // Nothing local at all: the earlier attachment stays.
    QVERIFY(!state.composer()->attachDroppedFiles({ QUrl(QStringLiteral("https://example.org/b.png")) }));
    // A local URL whose file does not exist is refused like a remote one, and again first.txt must
    // survive the attempt.
    QVERIFY(!state.composer()->attachDroppedFiles({ QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("gone.txt"))) }));
    QCOMPARE(state.composer()->attachedFileName(), QStringLiteral("first.txt"));
}

void TestAttachmentIntake::paste_data()
{
    QTest::addColumn<bool>("withClipboard");
    QTest::addColumn<QSize>("imageSize"); // empty: no picture on the clipboard
    QTest::addColumn<bool>("handled");

    // The size is not empty here, so the fake does hold a picture; the row shows that nothing is
    // handled when no clipboard is installed.
    QTest::addRow("no clipboard") << false << QSize(4, 4) << false;
    QTest::addRow("no picture") << true << QSize() << false;
    QTest::addRow("small picture") << true << QSize(30, 20) << true;
    QTest::addRow("one pixel") << true << QSize(1, 1) << true;
}

void TestAttachmentIntake::paste()
{
    QFETCH(bool, withClipboard);
    QFETCH(QSize, imageSize);
    QFETCH(bool, handled);

    // Undoes what init() installed for this row only; the next init() installs the fake again.
    if (!withClipboard)
        Clipboard::setInstance(nullptr);
    if (!imageSize.isEmpty()) {
        m_clipboard.heldImage = QImage(imageSize, QImage::Format_RGB32);
        // QImage leaves its pixels uninitialised, so without the fill the colour check further
        // down would compare garbage.
        m_clipboard.heldImage.fill(Qt::blue);
    }
    ChatScreenState state;
    // A draft is put in first to show that neither a handled nor an unhandled paste touches the
    // text.
    state.composer()->setText(QStringLiteral("kept"));
    QCOMPARE(state.composer()->pasteImage(), handled);
    QCOMPARE(state.composer()->hasAttachment(), handled);
    QCOMPARE(state.composer()->text(), QStringLiteral("kept"));
    if (!handled)
        return;
    const AttachedFile &file = *state.composer()->attachedFile();
    QCOMPARE(file.name, QStringLiteral("pasted-image.png"));
    // Nothing on disk stands behind a pasted picture, so the path is empty and the bytes are the
    // only copy.
    QVERIFY(file.path.isEmpty());
    // These are the eight bytes every PNG begins with. The escape \x89 ends by itself there
    // because P is not a hexadecimal digit.
    QVERIFY(file.bytes.startsWith("\x89PNG\r\n\x1a\n"));
    QCOMPARE(file.size, file.bytes.size());
    // Decoding the bytes again proves they are a whole picture, and as PNG loses nothing the
    // colour can be compared exactly.
    const QImage decoded = QImage::fromData(file.bytes, "PNG");
    QCOMPARE(decoded.size(), imageSize);
    QCOMPARE(decoded.pixelColor(0, 0), QColor(Qt::blue));
    QVERIFY(state.composer()->attachedFileIsThumbnail());
    QCOMPARE(state.composer()->attachedFileUrl(),
             QStringLiteral("data:image/png;base64,") + QString::fromLatin1(file.bytes.toBase64()));
}

// Three random bytes a pixel give 1600 × 1600 × 3 = 7,680,000 bytes before PNG adds its own
// framing, which is more than 7 × 1024 × 1024 = 7,340,032. A plain colour of the same size would
// shrink to far less and pass.
void TestAttachmentIntake::pastedPictureOverTheLimit()
{
    // 1600 × 1600 random pixels: about 7.7 MB of PNG.
    m_clipboard.heldImage = noise(1600, 1600);
    ChatScreenState state;
    QSignalSpy noticeSpy(&state, &ChatScreenState::noticeRequested);
    // True although nothing gets attached: the result says that the clipboard held a picture and
    // the paste was dealt with, and the refusal is told by the notice. A drop over the limit
    // returns false instead.
    QVERIFY(state.composer()->pasteImage());
    QVERIFY(!state.composer()->hasAttachment());
    QCOMPARE(notices(noticeSpy), QStringList { QStringLiteral("File size exceeds the 7MB limit.") });
}

// Follows one picture from the paste through the send to the record kept beside the conversation.
// The composer gives up its attachment on sending, so afterwards SentAttachments is where the
// message's file is found.
void TestAttachmentIntake::sentMessageKeepsItsAttachment()
{
    TestServer server;
    server.on("POST", "/openai/v1/chat/completions",
              TestServer::json(R"({"choices":[{"message":{"content":"seen"}}]})"));
    m_env->useServer(server);
    m_env->signIn(QStringLiteral("k"));

    ChatScreenState state;
    m_clipboard.heldImage = QImage(400, 200, QImage::Format_RGB32);
    m_clipboard.heldImage.fill(Qt::green);
    QVERIFY(state.composer()->pasteImage());
    // Copied before the send, because the composer no longer has the attachment once the message
    // is gone.
    const QByteArray bytes = state.composer()->attachedFile()->bytes;
    state.composer()->setText(QStringLiteral("look"));
    // runTask() returns when the send has finished, so the question at row 0 and the answer at row
    // 1 are both there.
    runTask(state.sendMessage());
    QCOMPARE(state.messages()->rowCount(), 2);

    SentAttachments *sent = state.composer()->sentAttachments();
    const QString session = state.conversation()->sessionId();
    // Session, row and text together find the entry. The revision does not select it: other
    // lookups in this file pass 0 and find their entry all the same.
    const QVariantMap shown = sent->at(session, 0, QStringLiteral("look"), sent->revision());
    QCOMPARE(shown.value("name").toString(), QStringLiteral("pasted-image.png"));
    QCOMPARE(shown.value("isImage").toBool(), true);
    const QString thumbnail = shown.value("thumbnail").toString();
    QVERIFY(thumbnail.startsWith(QStringLiteral("data:image/png;base64,")));
    // The prefix "data:image/png;base64," is 22 characters long, so mid(22) starts at the encoded
    // bytes.
    const QImage small = QImage::fromData(QByteArray::fromBase64(thumbnail.mid(22).toLatin1()));
    // 400 × 200 is scaled with its proportions kept: the longer side becomes kThumbnailSide and
    // the shorter one half of that.
    QCOMPARE(small.size(), QSize(SentAttachments::kThumbnailSide, SentAttachments::kThumbnailSide / 2));
    // The full picture is kept besides the small one: this is the encoding of the original bytes,
    // not of the thumbnail.
    QCOMPARE(sent->base64For(session, 0, QStringLiteral("look")), QString::fromLatin1(bytes.toBase64()));
    // The answer has nothing attached, and the stored record of the question is unchanged.
    QVERIFY(sent->at(session, 1, QStringLiteral("seen"), 0).isEmpty());
    QCOMPARE(state.messages()->at(0), ChatMessage::user(QStringLiteral("look")));

    // A message sent without a file shows none.
    state.composer()->setText(QStringLiteral("plain"));
    // The attachment went with the first message, so this send carries none. Its question lands at
    // row 2, after the first question and answer.
    runTask(state.sendMessage());
    QVERIFY(sent->at(session, 2, QStringLiteral("plain"), 0).isEmpty());
    // The missing entry is told by std::nullopt and not by an empty string.
    QCOMPARE(sent->base64For(session, 2, QStringLiteral("plain")), std::nullopt);
}

void TestAttachmentIntake::sentAttachmentIsKnownByItsText()
{
    // The record is tested by itself, without a screen, so the session names and rows can be
    // chosen freely.
    SentAttachments sent;
    QSignalSpy revision(&sent, &SentAttachments::revisionChanged);
    sent.record(QStringLiteral("s1"), 0, QStringLiteral("question"), QStringLiteral("notes.txt"), "abc");
    QCOMPARE(revision.size(), 1);
    QCOMPARE(sent.at(QStringLiteral("s1"), 0, QStringLiteral("question"), 0).value("name").toString(),
             QStringLiteral("notes.txt"));
    // A text file is still recorded with its name, but it is no image and its thumbnail stays
    // empty.
    QCOMPARE(sent.at(QStringLiteral("s1"), 0, QStringLiteral("question"), 0).value("isImage").toBool(), false);
    QCOMPARE(sent.at(QStringLiteral("s1"), 0, QStringLiteral("question"), 0).value("thumbnail").toString(), QString());
    // Another session, another row, or a cleared session's new message at the same row.
    QVERIFY(sent.at(QStringLiteral("s2"), 0, QStringLiteral("question"), 0).isEmpty());
    QVERIFY(sent.at(QStringLiteral("s1"), 1, QStringLiteral("question"), 0).isEmpty());
    QVERIFY(sent.at(QStringLiteral("s1"), 0, QStringLiteral("other"), 0).isEmpty());
    // "YWJj" is the Base64 form of "abc": three bytes make exactly four characters, without
    // padding.
    QCOMPARE(sent.base64For(QStringLiteral("s1"), 0, QStringLiteral("question")), QStringLiteral("YWJj"));
}

// Reactions are found by the same three parts as sent attachments: session, row and text. The last
// three checks change one part each and must find nothing.
void TestAttachmentIntake::reactions()
{
    MessageReactions reactions;
    QSignalSpy revision(&reactions, &MessageReactions::revisionChanged);
    const QString s = QStringLiteral("s");
    QCOMPARE(reactions.reaction(s, 1, QStringLiteral("a")), MessageReactions::None);
    reactions.set(s, 1, QStringLiteral("a"), MessageReactions::Liked);
    QCOMPARE(reactions.reaction(s, 1, QStringLiteral("a")), MessageReactions::Liked);
    // A second reaction replaces the first; a message does not hold both.
    reactions.set(s, 1, QStringLiteral("a"), MessageReactions::Disliked);
    QCOMPARE(reactions.at(s, 1, QStringLiteral("a"), 0), int(MessageReactions::Disliked));
    // Two calls of set() give two signals, and the lookups between them give none.
    QCOMPARE(revision.size(), 2);
    QCOMPARE(reactions.reaction(s, 2, QStringLiteral("a")), MessageReactions::None);
    QCOMPARE(reactions.reaction(s, 1, QStringLiteral("b")), MessageReactions::None);
    QCOMPARE(reactions.reaction(QStringLiteral("t"), 1, QStringLiteral("a")), MessageReactions::None);
}

// The class with Q_OBJECT stands in this .cpp, so the .moc include below has to stay: without it
// the meta-object code is not compiled in and the link fails.
QTEST_MAIN(TestAttachmentIntake)
#include "tst_attachment_intake.moc"
