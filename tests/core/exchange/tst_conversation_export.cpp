// ConversationExport: the fixture conversation against golden files in every format, the
// Markdown's picture files, the HTML's escaping of hostile text, and each kind of picture.
#include "exchange/conversation_export.h"
#include "exchange_fixture.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace ExchangeFixture;

namespace {
// Set QUILLMATE_UPDATE_GOLDEN=1 to write the goldens from the present output (then review them).
void compareWithGolden(const QByteArray &actual, const QString &golden)
{
    // The fixture's dataPath() and readFile() find and load the stored file; golden() passes the
    // bare name, such as conversation.md.
    const QString path = dataPath(QStringLiteral("golden/") + golden);
    // The variable's presence alone counts, not its value, so QUILLMATE_UPDATE_GOLDEN=0 writes
    // too. The comparison below then reads back what was just written.
    if (qEnvironmentVariableIsSet("QUILLMATE_UPDATE_GOLDEN")) {
        QFile file(path);
        // On failure QVERIFY returns from this helper only, not from the test that called it.
        // golden() therefore calls the helper as its last step, so nothing runs on after a failed
        // one.
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file object lives only in this block, so it is flushed and closed before readFile()
        // opens the same path.
        file.write(actual);
    }
    QCOMPARE(actual, readFile(path));
}

// Encodes the picture in memory and returns it as base64, the form ChatMessage::picture() takes.
// The format decides the leading bytes that pictureKinds() checks.
QByteArray base64Of(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toBase64();
}

// RGB32 carries no transparency, so the same nine pixels can be saved as PNG, JPEG and BMP.
QImage redSquare()
{
    QImage image(3, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}
} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is no test: it runs first and
// fills the rows for the slot of the same name without the ending.
class TestConversationExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void golden_data();
    void golden();
    void markdownWritesPicturesBeside();
    void markdownLinkIsRelativeAndEncoded();
    void htmlEscapesHostileText_data();
    void htmlEscapesHostileText();
    void pictureKinds_data();
    void pictureKinds();
    void formatNames_data();
    void formatNames();
    void unwritablePath();
};

void TestConversationExport::golden_data()
{
    // The enum travels as an int and is cast back in golden(). Plain literals may fill the QString
    // column because Qt Test stores them as QString.
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("golden");
    QTest::addRow("markdown") << int(ConversationExport::Format::Markdown) << "conversation.md";
    QTest::addRow("html") << int(ConversationExport::Format::Html) << "conversation.html";
    QTest::addRow("json") << int(ConversationExport::Format::Json) << "conversation.json";
}

void TestConversationExport::golden()
{
    QFETCH(int, format);
    QFETCH(QString, golden);
    QTemporaryDir dir;
    // The output takes the golden's own name because the Markdown text contains it:
    // conversation.md links into conversation_files/.
    const QString path = dir.filePath(golden);
    // writeFile() returns an error text, and an empty one means success.
    QCOMPARE(ConversationExport::writeFile(conversation(), ConversationExport::Format(format), path), QString());
    compareWithGolden(readFile(path), golden);
}

void TestConversationExport::markdownWritesPicturesBeside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("conversation.md"));
    QCOMPARE(ConversationExport::writeFile(conversation(), ConversationExport::Format::Markdown, path), QString());
    // The folder is the output's base name plus _files, and the number in the file name starts at
    // 1.
    const QString picture = dir.filePath(QStringLiteral("conversation_files/image-1.png"));
    QVERIFY(QFileInfo::exists(picture));
    // The stored picture's bytes, unchanged.
    QCOMPARE(readFile(picture), QByteArray::fromBase64(conversation().messages.at(2).image.value()));
    // The fixture must yield exactly one file, so a picture written twice or a stray extra file
    // fails here.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("conversation_files"))).entryList(QDir::Files).size(), 1);
}

void TestConversationExport::markdownLinkIsRelativeAndEncoded()
{
    // Message 2 of the fixture is the one that holds a picture. Reordering the fixture breaks this
    // test and the one above.
    ConversationExport::Conversation c { QStringLiteral("1"), QStringLiteral("T"),
                                         { ChatMessage::picture(conversation().messages.at(2).image.value()) } };
    const auto md = ConversationExport::toMarkdown(c, QStringLiteral("my chat (1)"));
    // A failed QCOMPARE leaves the test, so first() is not reached on an empty list.
    QCOMPARE(md.attachments.size(), 1);
    // The path used on disk keeps blanks and brackets as they are; only the link in the text is
    // percent-encoded.
    QCOMPARE(md.attachments.first().relativePath, QStringLiteral("my chat (1)_files/image-1.png"));
    // A raw blank would end a Markdown link target, and brackets delimit it, so "my chat (1)"
    // becomes my%20chat%20%281%29.
    QVERIFY2(md.text.contains(QStringLiteral("![Image 1](my%20chat%20%281%29_files/image-1.png)")), qPrintable(md.text));
}

void TestConversationExport::htmlEscapesHostileText_data()
{
    QTest::addColumn<ChatMessage>("message");
    QTest::addColumn<QString>("title");
    // The rows send the same kind of text through different routes: user text, rendered Markdown,
    // a raw reply and the page title. Escaping in one route says nothing about the others.
    QTest::addRow("script in a user text") << ChatMessage::user(QStringLiteral("<script>alert(1)</script>")) << "T";
    QTest::addRow("script in markdown") << ChatMessage::markdown(QStringLiteral("hi <script>alert(1)</script>")) << "T";
    QTest::addRow("inline html in markdown")
        << ChatMessage::markdown(QStringLiteral("a <img src=x onerror=alert(1)> b")) << "T";
    QTest::addRow("javascript link") << ChatMessage::markdown(QStringLiteral("[x](javascript:alert(1))")) << "T";
    QTest::addRow("script in a raw reply") << ChatMessage::bot(QStringLiteral("<script>alert(1)</script>")) << "T";
    QTest::addRow("script in the title") << ChatMessage::user(QStringLiteral("x")) << "</title><script>alert(1)</script>";
    QTest::addRow("attribute break in a picture link")
        << ChatMessage::markdown(QStringLiteral("![a](https://e.com/a.png\"onload=\"alert(1))")) << "T";
}

void TestConversationExport::htmlEscapesHostileText()
{
    QFETCH(ChatMessage, message);
    QFETCH(QString, title);
    // Every row goes through all the checks below, though most rows aim at just one of them.
    const QString html = ConversationExport::toHtml({ QStringLiteral("1"), title, { message } });
    // The text itself may still show on the page: an escaped &lt;script passes, and only a real
    // opening tag fails.
    QVERIFY2(!html.contains(QStringLiteral("<script"), Qt::CaseInsensitive), qPrintable(html));
    QVERIFY2(!html.contains(QStringLiteral("<img src=x"), Qt::CaseInsensitive), qPrintable(html));
    QVERIFY2(!html.contains(QStringLiteral("href=\"javascript"), Qt::CaseInsensitive), qPrintable(html));
    // A raw quote before onload would close the attribute and start a new one.
    QVERIFY2(!html.contains(QStringLiteral("\"onload="), Qt::CaseInsensitive), qPrintable(html));
    // The page forbids scripts and outside requests even if something slipped through.
    QVERIFY(html.contains(QStringLiteral("content=\"default-src 'none'; img-src data:; style-src 'unsafe-inline'\"")));
}

void TestConversationExport::pictureKinds_data()
{
    QTest::addColumn<QByteArray>("base64");
    QTest::addColumn<QString>("file");       // "" when no file is written
    QTest::addColumn<QByteArray>("magic");   // the written file starts with it
    QTest::addColumn<QString>("dataUrl");    // the HTML's data: URL prefix, "" when none
    QTest::addRow("png kept") << base64Of(redSquare(), "PNG") << "x_files/image-1.png" << QByteArray("\x89PNG")
                              << "data:image/png;base64,";
    QTest::addRow("jpeg kept") << base64Of(redSquare(), "JPEG") << "x_files/image-1.jpg" << QByteArray("\xff\xd8\xff")
                               << "data:image/jpeg;base64,";
    // The expected magic proves that the bytes were converted, not merely given a .png name.
    QTest::addRow("bmp becomes png") << base64Of(redSquare(), "BMP") << "x_files/image-1.png" << QByteArray("\x89PNG")
                                     << "data:image/png;base64,";
    // An empty file name marks a picture that cannot be read and sends pictureKinds() into its
    // first branch. Bad base64 and good base64 without a picture must end the same way.
    QTest::addRow("not base64") << QByteArray("!!!notbase64") << "" << QByteArray() << "";
    QTest::addRow("not a picture") << QByteArray("aGVsbG8=") << "" << QByteArray() << "";
}

void TestConversationExport::pictureKinds()
{
    QFETCH(QByteArray, base64);
    QFETCH(QString, file);
    QFETCH(QByteArray, magic);
    QFETCH(QString, dataUrl);
    const ConversationExport::Conversation c { QStringLiteral("1"), QStringLiteral("T"), { ChatMessage::picture(base64) } };
    const auto md = ConversationExport::toMarkdown(c, QStringLiteral("x"));
    const QString html = ConversationExport::toHtml(c);
    // Unreadable pictures leave a note in both formats and no attachment, so the checks on first()
    // further down must not run.
    if (file.isEmpty()) {
        QVERIFY(md.attachments.isEmpty());
        QVERIFY(md.text.contains(QStringLiteral("*(a picture that could not be read)*")));
        QVERIFY(!html.contains(QStringLiteral("<img")));
        QVERIFY(html.contains(QStringLiteral("(a picture that could not be read)")));
        return;
    }
    QCOMPARE(md.attachments.size(), 1);
    QCOMPARE(md.attachments.first().relativePath, file);
    QVERIFY(md.attachments.first().bytes.startsWith(magic));
    // The page's policy admits images from data: URLs only, so the picture has to be embedded.
    QVERIFY(html.contains(dataUrl));
}

void TestConversationExport::formatNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format"); // -1: refused
    QTest::addRow("md") << "md" << int(ConversationExport::Format::Markdown);
    QTest::addRow("markdown") << "markdown" << int(ConversationExport::Format::Markdown);
    // Upper case must be accepted as well.
    QTest::addRow("HTML upper case") << "HTML" << int(ConversationExport::Format::Html);
    QTest::addRow("json") << "json" << int(ConversationExport::Format::Json);
    QTest::addRow("pdf") << "pdf" << -1;
    QTest::addRow("empty") << "" << -1;
}

void TestConversationExport::formatNames()
{
    QFETCH(QString, name);
    QFETCH(int, format);
    const auto parsed = ConversationExport::formatFromName(name);
    // A refused name yields nothing to dereference; -1 stands for that, so one int column covers
    // both outcomes.
    QCOMPARE(parsed ? int(*parsed) : -1, format);
}

void TestConversationExport::unwritablePath()
{
    // The parent folder does not exist, so the file cannot be opened. Only the path is required in
    // the message, leaving its wording free.
    const QString error = ConversationExport::writeFile(conversation(), ConversationExport::Format::Html,
                                                        QStringLiteral("/nonexistent-folder/x.html"));
    QVERIFY(error.contains(QStringLiteral("/nonexistent-folder/x.html")));
}

// The class with Q_OBJECT sits in a .cpp file, so the generated .moc must be included after it.
QTEST_MAIN(TestConversationExport)
#include "tst_conversation_export.moc"
