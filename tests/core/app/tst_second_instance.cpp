// The real program twice: a second start with a quillmate: link hands it to the first, which
// stores the key in the OS keyring and shows the chat screen. Runs itself inside the private
// headless desktop (D-Bus session, unlocked GNOME Keyring) when not started inside one.

#include "private_folders.h"
#include "platform/keychain_credential_store.h"
#include "run_task.h"
#include "test_server.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {
const QString kKeyName = QStringLiteral("quillmate_api_key");
const QString kReadyLine = QStringLiteral("Ignored a link of another scheme: otherapp");
const QString kSignedInLine = QStringLiteral("Signed in by deep link: chat screen shown");

struct Desktop
{
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    explicit Desktop(const QString &baseUrl)
    {
        usePrivateFolders(root, env);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillmate.*.debug=true"));
        env.insert(QStringLiteral("QUILLMATE_BASE_URL"), baseUrl);
    }

    std::unique_ptr<QProcess> start(const QStringList &arguments) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStringLiteral(QUILLMATE_BIN), arguments);
        return process;
    }

    // Every file the program could have written under its private folders.
    QStringList filesContaining(const QByteArray &text) const
    {
        QStringList hits;
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
                hits << file.fileName();
        }
        return hits;
    }
};

// Collects a running process's output as it comes.
struct Output
{
    QByteArray text;
    void collect(QProcess *process) { text += process->readAll(); }
    bool has(const QString &line) const { return text.contains(line.toUtf8()); }
};
} // namespace

class TestSecondInstance : public QObject
{
    Q_OBJECT

private:
    std::optional<QString> storedKey() { return runTask(KeychainCredentialStore().read(kKeyName)); }

private Q_SLOTS:
    void init()
    {
        // The keyring outlives each case: start every case signed out.
        runTask(KeychainCredentialStore().remove(kKeyName));
    }

    void cleanup() { runTask(KeychainCredentialStore().remove(kKeyName)); }

    void secondStart_data()
    {
        QTest::addColumn<QStringList>("firstArguments");
        QTest::addColumn<QStringList>("secondArguments"); // empty list: no second start
        QTest::addColumn<QString>("expectedKey");          // null: nothing stored
        QTest::addColumn<QString>("expectedLine");

        // The first start's own link of another scheme is ignored with a line: the sign-in
        // screen is listening from then on.
        QTest::addRow("link handed to the running instance")
            << QStringList { "otherapp://ready" } << QStringList { "quillmate://auth?api_key=KEY-one_1" }
            << "KEY-one_1" << kSignedInLine;
        QTest::addRow("percent-encoded key handed over")
            << QStringList { "otherapp://ready" } << QStringList { "quillmate://auth?api_key=KEY%2Btwo%3D" }
            << "KEY+two=" << kSignedInLine;
        QTest::addRow("start link of the first instance")
            << QStringList { "quillmate://auth?api_key=KEYthree" } << QStringList {} << "KEYthree" << kSignedInLine;
        QTest::addRow("another scheme handed over")
            << QStringList { "otherapp://ready" } << QStringList { "https://evil.example/cb?api_key=EVILKEY" }
            << QString() << "Ignored a link of another scheme: https";
        QTest::addRow("link without a key handed over")
            << QStringList { "otherapp://ready" } << QStringList { "quillmate://auth?api_key=" } << QString()
            << "Refused a sign-in link: the link carries no key";
        QTest::addRow("link to another host handed over")
            << QStringList { "otherapp://ready" } << QStringList { "quillmate://evil?api_key=EVILKEY" } << QString()
            << "Ignored a link not meant for sign-in: quillmate://evil?api_key=***";
        QTest::addRow("key with a line break handed over")
            << QStringList { "otherapp://ready" } << QStringList { "quillmate://auth?api_key=EVILKEY%0A" } << QString()
            << "Refused a sign-in link: the key holds a control character (U+000A)";
        // An overlong link is refused by the running instance, which says so on its screen.
        QTest::addRow("overlong link handed over")
            << QStringList { "otherapp://ready" }
            << QStringList { QStringLiteral("quillmate://auth?api_key=EVILKEY") + QString(70 * 1024, QLatin1Char('k')) }
            << QString() << "Deep link stream error: A link handed over was too long";
        QTest::addRow("overlong start link")
            << QStringList { QStringLiteral("quillmate://auth?api_key=EVILKEY") + QString(70 * 1024, QLatin1Char('k')) }
            << QStringList {} << QString() << "The start link was refused: the link is too long";
        QTest::addRow("plain second start")
            << QStringList { "otherapp://ready" } << QStringList { "" } << QString() << QString();
    }

    void secondStart()
    {
        QFETCH(QStringList, firstArguments);
        QFETCH(QStringList, secondArguments);
        QFETCH(QString, expectedKey);
        QFETCH(QString, expectedLine);

        TestServer server;
        Desktop desktop(server.baseUrl());
        std::unique_ptr<QProcess> first = desktop.start(firstArguments);
        Output firstOut;
        connect(first.get(), &QProcess::readyRead, this, [&] { firstOut.collect(first.get()); });
        QVERIFY(first->waitForStarted(5000));

        if (!secondArguments.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(firstOut.has(kReadyLine), 15000);
            QStringList arguments = secondArguments;
            arguments.removeAll(QString());
            QElapsedTimer clock;
            clock.start();
            std::unique_ptr<QProcess> second = desktop.start(arguments);
            QVERIFY(second->waitForFinished(10000));
            // The OS (xdg-open) waits for this start: it must hand over and end at once.
            QCOMPARE(second->exitStatus(), QProcess::NormalExit);
            QCOMPARE(second->exitCode(), 0);
            qInfo("second start ended after %lld ms", clock.elapsed());
            const QByteArray secondOut = second->readAll();
            QVERIFY2(!secondOut.contains("api_key"), secondOut.constData());
        }

        if (!expectedLine.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(firstOut.has(expectedLine), 15000);
        else
            QTest::qWait(500);
        QCOMPARE(first->state(), QProcess::Running); // still the one running instance

        const std::optional<QString> key = storedKey();
        QCOMPARE(key.has_value(), !expectedKey.isNull());
        if (key)
            QCOMPARE(*key, expectedKey);

        first->terminate();
        QVERIFY(first->waitForFinished(10000));
        firstOut.collect(first.get());
        // The key is in the keyring and nowhere else: not in a log line, not in a file.
        for (const QString &secret : { expectedKey, QStringLiteral("EVILKEY") }) {
            if (secret.isEmpty())
                continue;
            QVERIFY2(!firstOut.text.contains(secret.toUtf8()), firstOut.text.constData());
            QCOMPARE(desktop.filesContaining(secret.toUtf8()), QStringList());
        }
    }
};

int main(int argc, char *argv[])
{
    // Needs a Secret Service: run inside the private headless desktop unless already in one.
    if (qEnvironmentVariableIsEmpty("QUILLMATE_HEADLESS_INNER")) {
        std::vector<char *> args { const_cast<char *>("bash"), const_cast<char *>(QUILLMATE_HEADLESS) };
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("bash", args.data());
        perror("bash");
        return 1;
    }
    QCoreApplication app(argc, argv);
    TestSecondInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_second_instance.moc"
