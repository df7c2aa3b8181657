// The real window on an X display draws its controls: the sign-in screen's filled buttons are on
// screen, in the light and the dark theme. Qt Quick's software renderer leaves out every Material
// control drawn through a layer effect (filled buttons, dialog, menu and drawer backgrounds), so a
// white label on a button that is not drawn is white on white; this catches a renderer that cannot
// draw what the window needs.
//
// It needs what scripts/headless.sh provides (Xvfb, a private keyring it may clear) and
// ImageMagick's import to read the window back.
#include "quillmate_window.h"
#include "qml_warning_lines.h"
#include "run_program.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

#ifndef QUILLMATE_BIN
#error "QUILLMATE_BIN must name the quillmate executable"
#endif

namespace {
int pixelsOf(const QImage &image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            count += (line[x] & 0xffffff) == (colour & 0xffffff);
    }
    return count;
}
} // namespace

class TestWindowDrawing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void signInButtonsAreDrawn_data();
    void signInButtonsAreDrawn();
};

void TestWindowDrawing::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("No X display: run through scripts/headless.sh (it starts Xvfb)");
    if (qEnvironmentVariableIsEmpty("QUILLMATE_HEADLESS_INNER"))
        QSKIP("Not inside scripts/headless.sh: this test clears the Quillmate key in the keyring, which must be a "
              "private one");
    for (const char *tool : { "xdotool", "import" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP("xdotool or ImageMagick is missing (scripts/install-deps.sh installs them)");
    }
    // No key: the window opens on the sign-in screen.
    QKeychain::DeletePasswordJob remove(QStringLiteral("Quillmate"));
    remove.setAutoDelete(false);
    remove.setKey(QStringLiteral("quillmate_api_key"));
    QEventLoop loop;
    connect(&remove, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    remove.start();
    loop.exec();
}

void TestWindowDrawing::signInButtonsAreDrawn_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addRow("light") << "light";
    QTest::addRow("dark") << "dark";
}

void TestWindowDrawing::signInButtonsAreDrawn()
{
    QFETCH(QString, theme);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    for (const char *dir : { "data", "config", "cache" })
        QVERIFY(QDir(root.path()).mkpath(QString::fromLatin1(dir)));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("QUILLMATE_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(QUILLMATE_BIN), { QStringLiteral("--theme"), theme });
    QVERIFY2(app.waitForStarted(5000), qPrintable(app.errorString()));
    auto stop = qScopeGuard([&app] {
        app.terminate();
        if (!app.waitForFinished(5000))
            app.kill();
    });

    const quint32 id = waitForQuillmateWindow();
    QVERIFY2(id, "no Quillmate window appeared");
    // The GitHub button is black, 280 by 48 at least; nothing else on the screen is pure black.
    const int buttonArea = 280 * 48;
    int black = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000) {
        QByteArray png;
        if (runProgram(QStringLiteral("import"), { QStringLiteral("-window"), QString::number(id), QStringLiteral("png:-") },
                       10000, &png)
            == 0) {
            const QImage shot = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
            black = pixelsOf(shot, qRgb(0, 0, 0));
            if (black > buttonArea / 2)
                break;
        }
        QTest::qWait(300);
    }
    QVERIFY2(black > buttonArea / 2, qPrintable(QStringLiteral("the sign-in button is not drawn: %1 black pixels, "
                                                               "its output:\n%2")
                                                    .arg(black)
                                                    .arg(QString::fromLocal8Bit(app.readAll()))));
    // Warnings are faults: the window's QML printed none from start to quit.
    app.terminate();
    QVERIFY(app.waitForFinished(10000));
    const QStringList qmlWarnings = QmlWarnings::inProgramOutput(app.readAll());
    QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestWindowDrawing)
#include "tst_window_drawing.moc"
