// The OS credential store against a real Secret Service (the headless test command starts a
// private D-Bus session with an unlocked GNOME Keyring), and the message a user gets when there
// is no keyring at all.
#include "platform/keychain_credential_store.h"
#include "run_task.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QUuid>

namespace {
// Run in a child process: read one entry and print the outcome. The bus connection is made once
// per process, so "no keyring" has to be tried in a process of its own.
int childRead()
{
    KeychainCredentialStore store(QStringLiteral("QuillmateTest"));
    try {
        const auto value = runTask(store.read(QStringLiteral("quillmate_api_key")));
        std::printf("VALUE:%s\n", value ? qPrintable(*value) : "<none>");
    } catch (const CredentialStoreError &e) {
        std::printf("ERROR:%s\n", e.what());
    }
    std::fflush(stdout);
    return 0;
}
} // namespace

class TestKeychainCredentialStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void readBackByAnotherProcess();
    void noKeyringIsAClearError();

private:
    QString m_service = QStringLiteral("QuillmateTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
};

void TestKeychainCredentialStore::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("No D-Bus session: run through scripts/headless.sh");
}

void TestKeychainCredentialStore::roundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::addRow("plain") << "sk-abc123";
    QTest::addRow("non-ASCII and symbols") << "ключ 😀 &=?%";
    QTest::addRow("empty") << "";
}

void TestKeychainCredentialStore::roundTrip()
{
    QFETCH(QString, value);
    KeychainCredentialStore store(m_service);
    const QString key = QStringLiteral("quillmate_api_key");
    runTask(store.remove(key)); // absent is fine
    QCOMPARE(runTask(store.read(key)), std::nullopt);
    runTask(store.write(key, value));
    QCOMPARE(runTask(store.read(key)), std::optional<QString>(value));
    runTask(store.write(key, value + QStringLiteral("2")));
    QCOMPARE(runTask(store.read(key)), std::optional<QString>(value + QStringLiteral("2")));
    runTask(store.remove(key));
    QCOMPARE(runTask(store.read(key)), std::nullopt);
    runTask(store.remove(key));
}

void TestKeychainCredentialStore::readBackByAnotherProcess()
{
    // A key written by one run is read back by the next.
    KeychainCredentialStore store(QStringLiteral("QuillmateTest"));
    runTask(store.write(QStringLiteral("quillmate_api_key"), QStringLiteral("from-parent")));
    QProcess child;
    child.setProcessEnvironment([] {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QM_KEYCHAIN_CHILD"), QStringLiteral("1"));
        return env;
    }());
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("VALUE:from-parent"));
    runTask(store.remove(QStringLiteral("quillmate_api_key")));
}

void TestKeychainCredentialStore::noKeyringIsAClearError()
{
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QM_KEYCHAIN_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray out = child.readAllStandardOutput().trimmed();
    QVERIFY2(out.startsWith("ERROR:No keyring is available"), out.constData());
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("QM_KEYCHAIN_CHILD"))
        return childRead();
    TestKeychainCredentialStore test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_keychain_credential_store.moc"
