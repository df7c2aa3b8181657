// The official openai npm package reads the service's chat stream unchanged (text, a tool call,
// an error before the stream). Its node_modules are installed with `npm ci` from the committed
// lock file the first time, in the build folder.
#include "service_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {
// Runs a program to its end; false (and `output` says why) when it failed or took too long.
bool run(const QString &program, const QStringList &arguments, const QString &folder, int timeoutMs, QByteArray &output)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        output = process.errorString().toUtf8();
        return false;
    }
    const bool finished = process.waitForFinished(timeoutMs);
    output = process.readAll();
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
        output += "\n(timed out)";
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
} // namespace

class TestServiceOpenaiSdk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sdkReadsTheStream();

private:
    QString m_folder = QStringLiteral(QUILLMATE_OPENAI_SDK_DIR);
    QString m_node;
};

void TestServiceOpenaiSdk::initTestCase()
{
    m_node = QStandardPaths::findExecutable(QStringLiteral("node"));
    const QString npm = QStandardPaths::findExecutable(QStringLiteral("npm"));
    QVERIFY2(!m_node.isEmpty() && !npm.isEmpty(), "node and npm are needed (scripts/install-deps.sh installs them)");
    if (QFileInfo::exists(m_folder + QStringLiteral("/node_modules/openai/package.json")))
        return;
    QByteArray output;
    const bool installed = run(npm, {QStringLiteral("ci"), QStringLiteral("--no-audit"), QStringLiteral("--no-fund")},
                               m_folder, 280000, output);
    QVERIFY2(installed, output.constData());
}

void TestServiceOpenaiSdk::sdkReadsTheStream()
{
    ServiceUnderTest service;
    const auto key = service.issueKey();
    QByteArray output;
    const bool passed = run(m_node,
                            {QStringLiteral("check_stream.mjs"), QString::number(service.port()),
                             QString::fromStdString(key)},
                            m_folder, 120000, output);
    QVERIFY2(passed, output.constData());
}

QTEST_MAIN(TestServiceOpenaiSdk)
#include "tst_service_openai_sdk.moc"
