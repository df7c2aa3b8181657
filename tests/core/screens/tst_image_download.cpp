/*
 * Follows a picture from a chat message to a saved file, first through the chat screen's message
 * actions with a fake saver, then through the desktop saver on a real temporary folder. The
 * actions decode the base64 text, ask the installed GallerySaver for permission, pass it the
 * bytes, a quality and a time-stamped name, and end in a notice or a log line. The saver is a
 * global instance set by address, so each test installs its own and cleanup() withdraws it.
 * Downloads started without a task to await are followed through their notices.
 */
#include "app/navigator.h"
#include "screens/chat/chat_screen_state.h"
#include "platform/desktop_gallery_saver.h"
#include "doubles/fake_gallery_saver.h"
#include "run_task.h"
#include "test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

namespace {
// Two small samples of different formats, so that the file suffix can be seen to follow the
// content.
const QByteArray kPngBytes = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
const QByteArray kJpegBytes = QByteArray::fromHex("ffd8ffe000104a464946000101");
} // namespace

class TestImageDownload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Navigator::instance()->showChat(); }
    // Runs even when a check ends a test early, so the global pointer does not stay on a saver
    // that lived on that test's stack.
    void cleanup() { GallerySaver::setInstance(nullptr); }

    void savesWithQualityAndTimestampName()
    {
        TestEnv env;
        FakeGallerySaver saver;
        GallerySaver::setInstance(&saver);
        ChatScreenState chat;
        QSignalSpy notices(&chat, &ChatScreenState::noticeRequested);
        // The clock is read on both sides of the download, so the stamp in the name must lie
        // between the two readings.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        runTask(chat.messageActions()->downloadImage(QString::fromLatin1(kPngBytes.toBase64())));
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QCOMPARE(saver.saves.size(), 1);
        QCOMPARE(saver.saves[0].bytes, kPngBytes);
        QCOMPARE(saver.saves[0].quality, 100);
        // The prefix is 9 characters long, so mid(9) below leaves just the digits. Anything that
        // is not a number converts to 0 and fails the range check.
        QVERIFY(saver.saves[0].name.startsWith(QStringLiteral("my_image_")));
        const qint64 stamp = saver.saves[0].name.mid(9).toLongLong();
        QVERIFY(stamp >= before && stamp <= after);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), QStringLiteral("Image saved to Gallery"));
    }

    // An empty notice or logLine means that none may appear. Each row expects exactly one of the
    // two: a saver that answers none is told to the user, while the other failures only go to the
    // log.
    void outcomes_data()
    {
        QTest::addColumn<bool>("hasSaver");
        QTest::addColumn<bool>("permission");
        QTest::addColumn<bool>("answersNone");
        QTest::addColumn<QString>("throwText");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("logLine");
        const QString png = QString::fromLatin1(kPngBytes.toBase64());
        QTest::addRow("saver answers none") << true << true << true << QString() << png
                                            << "Failed to save image" << QString();
        QTest::addRow("permission refused") << true << false << false << QString() << png << QString()
                                            << "Storage/Photos permission denied";
        // Saver and permission are both in order here, so the failure can only come from the data.
        QTest::addRow("not base64") << true << true << false << QString() << "%%not base64%%" << QString()
                                    << "Error saving image: Invalid base64 image data";
        // The text of the exception is carried into the log line after the common prefix.
        QTest::addRow("saver throws") << true << true << false << "disk full" << png << QString()
                                      << "Error saving image: disk full";
        // The fake is built but not installed, and the cleanup before this row has left no
        // instance.
        QTest::addRow("no saver") << false << true << false << QString() << png << QString()
                                  << "Error saving image: No gallery saver on this platform";
    }

    void outcomes()
    {
        QFETCH(bool, hasSaver);
        QFETCH(bool, permission);
        QFETCH(bool, answersNone);
        QFETCH(QString, throwText);
        QFETCH(QString, data);
        QFETCH(QString, notice);
        QFETCH(QString, logLine);
        TestEnv env;
        FakeGallerySaver saver;
        saver.permission = permission;
        // Replaces the fake's usual result with no value, the answer of a saver that failed
        // without throwing.
        if (answersNone)
            saver.result = std::nullopt;
        saver.throwText = throwText;
        if (hasSaver)
            GallerySaver::setInstance(&saver);
        ChatScreenState chat;
        QSignalSpy notices(&chat, &ChatScreenState::noticeRequested);
        runTask(chat.messageActions()->downloadImage(data));
        // The number of notices is checked as well as the text, so a failure that is only logged
        // must stay silent on screen.
        QCOMPARE(notices.size(), notice.isEmpty() ? 0 : 1);
        if (!notice.isEmpty())
            QCOMPARE(notices[0][0].toString(), notice);
        if (logLine.isEmpty())
            QVERIFY(env.log.isEmpty());
        else
            QCOMPARE(env.log, QStringList({ logLine }));
    }

    void downloadByRow_data()
    {
        // The view passes the row: the bytes are looked up here, never handed over by QML.
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("saved");
        // The conversation holds two messages, so rows 0 and 1 exist; -1 and 2 are the nearest
        // rows outside.
        QTest::addRow("the picture") << 1 << true;
        QTest::addRow("a text message") << 0 << false;
        QTest::addRow("before the first row") << -1 << false;
        QTest::addRow("past the last row") << 2 << false;
    }

    void downloadByRow()
    {
        QFETCH(int, row);
        QFETCH(bool, saved);
        TestEnv env;
        FakeGallerySaver saver;
        GallerySaver::setInstance(&saver);
        ChatScreenState chat;
        // Row 0 is text and row 1 the picture, matching the rows of the data table.
        chat.conversation()->replaceMessages({ ChatMessage::user(QStringLiteral("draw")),
                                               ChatMessage::picture(kPngBytes.toBase64()) });
        QSignalSpy notices(&chat, &ChatScreenState::noticeRequested);
        chat.messageActions()->startDownloadImageAt(row);
        if (saved) {
            // The call above only starts the download and returns, so the result is polled for.
            QTRY_COMPARE(saver.saves.size(), 1);
            QCOMPARE(saver.saves[0].bytes, kPngBytes);
            QTRY_COMPARE(notices.size(), 1);
        } else {
            // Nothing signals that a download did not happen, so the event loop gets a short time
            // in which a wrong one would show itself.
            QTest::qWait(50);
            // A row without a picture is turned away before the user could even be asked for
            // permission.
            QCOMPARE(saver.permissionRequests, 0);
            QVERIFY(saver.saves.isEmpty());
            QCOMPARE(notices.size(), 0);
        }
    }

    void desktopSaverDefaultFolderIsPicturesQuillmate()
    {
        QCOMPARE(DesktopGallerySaver::defaultFolder(),
                 QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/Quillmate"));
    }

    void desktopSaverNamesAndNeverOverwrites()
    {
        QTemporaryDir dir;
        // Neither folder level exists yet; the permission request is the step that depends on the
        // folder being made, so it comes before the saves.
        DesktopGallerySaver saver(dir.filePath(QStringLiteral("Pictures/Quillmate")));
        QVERIFY(runTask(saver.requestPermission()));
        // The same name is saved three times. The PNG gets .png, the JPEG gets .jpg and so does
        // not clash, and the third, a PNG again, finds the first and becomes "my_image_1 (1).png".
        const auto first = runTask(saver.saveImage(kPngBytes, 100, QStringLiteral("my_image_1")));
        const auto second = runTask(saver.saveImage(kJpegBytes, 100, QStringLiteral("my_image_1")));
        const auto third = runTask(saver.saveImage(kPngBytes, 100, QStringLiteral("my_image_1")));
        QVERIFY(first && second && third);
        QCOMPARE(QFileInfo(*first).fileName(), QStringLiteral("my_image_1.png"));
        QCOMPARE(QFileInfo(*second).fileName(), QStringLiteral("my_image_1.jpg"));
        QCOMPARE(QFileInfo(*third).fileName(), QStringLiteral("my_image_1 (1).png"));
        // Read back after the third save, to show that the first file kept its content.
        QFile f(*first);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), kPngBytes);
        // Bytes of no known image format give no value rather than a file with a guessed suffix.
        QCOMPARE(runTask(saver.saveImage(QByteArray("not an image"), 100, QStringLiteral("x"))), std::nullopt);
        // A name that would lead out of the folder is refused with an exception, not quietly
        // shortened.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 runTask(saver.saveImage(kPngBytes, 100, QStringLiteral("../escape"))));
    }

    void twoDownloadsInOneMillisecondGetTwoFiles()
    {
        TestEnv env;
        QTemporaryDir dir;
        DesktopGallerySaver saver(dir.filePath(QStringLiteral("Quillmate")));
        GallerySaver::setInstance(&saver);
        ChatScreenState chat;
        QSignalSpy notices(&chat, &ChatScreenState::noticeRequested);
        const QString data = QString::fromLatin1(kPngBytes.toBase64());
        // Both start in the same event-loop turn; repeat until they share a millisecond.
        for (int attempt = 0; attempt < 50; ++attempt) {
            // Each attempt starts from an empty folder, so the count of 2 and the " (1)" suffix
            // can only come from this attempt.
            QDir(dir.filePath(QStringLiteral("Quillmate"))).removeRecursively();
            notices.clear();
            // Read just before the two starts; the attempt counts only if both names carry this
            // very millisecond.
            const qint64 ms = QDateTime::currentMSecsSinceEpoch();
            chat.messageActions()->startDownloadImage(data);
            chat.messageActions()->startDownloadImage(data);
            // Both downloads must have ended before the folder is listed, and each ends with one
            // notice.
            QTRY_COMPARE(notices.size(), 2);
            const QStringList files = QDir(dir.filePath(QStringLiteral("Quillmate"))).entryList(QDir::Files);
            // Holds for every attempt: with different stamps the names differ anyway, with equal
            // ones the suffix keeps them apart.
            QCOMPARE(files.size(), 2);
            // With ms = 5 the pair looked for is my_image_5.png and "my_image_5 (1).png"; finding
            // both ends the test as passed.
            const QString stem = QStringLiteral("my_image_%1").arg(ms);
            if (files.contains(stem + QStringLiteral(".png"))
                && files.contains(stem + QStringLiteral(" (1).png")))
                return;
        }
        QFAIL("the two downloads never shared a millisecond");
    }

    void permissionFailsWhenFolderCannotBeMade()
    {
        QTemporaryDir dir;
        // A plain file takes the place where the saver needs a directory, so the path below it
        // cannot be created and permission is answered with false.
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        DesktopGallerySaver saver(dir.filePath(QStringLiteral("file/Quillmate")));
        QVERIFY(!runTask(saver.requestPermission()));
    }
};

QTEST_MAIN(TestImageDownload)
#include "tst_image_download.moc"
