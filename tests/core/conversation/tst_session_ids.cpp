// Session identifiers under a frozen clock: the clock's millisecond when it is free, else the
// next free number, wherever a session is made (the chat state, "new chat", an import).
#include "conversation/conversation.h"
#include "conversation/session_ids.h"
#include "conversation/session_trash.h"
#include "exchange/conversation_archive.h"
#include "run_task.h"
#include "storage/chat_storage.h"
#include "test_env.h"

#include <QTest>

#include <functional>

namespace {
// Freezes the identifier clock at one instant and checks which number SessionIds hands out when
// earlier ones are occupied. init() sets that clock and empties the memory of issued numbers, and
// cleanup() clears both again, because this state belongs to the process and not to a test object.
// The table-driven tests fill a store and expect ms(n), the frozen millisecond plus n. The last
// two reach the same numbering through Conversation and ConversationArchive.
constexpr qint64 kFrozenMicros = 1700000000123456; // 1700000000123 ms
// Has to stay kFrozenMicros divided by 1000 and rounded down, or the results expected through ms()
// no longer match the clock.
constexpr qint64 kFrozenMs = 1700000000123;

QString ms(qint64 offset)
{
    return QString::number(kFrozenMs + offset);
}

// Puts something in the store (or hands out an identifier) before the identifier is made.
using Setup = std::function<void(PreferenceStore &)>;

// Takes no store argument: the session lands in the store of the TestEnv that is alive, so create
// one first.
void storeSession(const QString &id)
{
    runTask(ChatStorage::saveSession(id, { ChatMessage::user(QStringLiteral("hi")) }, QStringLiteral("hi")));
}
} // namespace
// Lets QTest::addColumn and QFETCH carry a std::function inside a QVariant. The macro has to stand
// at global scope, hence after the unnamed namespace.
Q_DECLARE_METATYPE(Setup)

class TestSessionIds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        SessionIds::setClock([] { return kFrozenMicros; });
        // Under a frozen clock a number issued in the previous row would still count as taken, and
        // a row expecting ms(0) would get ms(1).
        SessionIds::forgetIssued();
    }
    void cleanup()
    {
        SessionIds::setClock({});
        SessionIds::forgetIssued();
    }

    void fromClock_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("id");
        QTest::addRow("present day") << qint64(1700000000123999) << QStringLiteral("1700000000123");
        QTest::addRow("whole millisecond") << qint64(1700000000123000) << QStringLiteral("1700000000123");
        QTest::addRow("epoch") << qint64(0) << QStringLiteral("0");
        // Plain C++ division truncates toward zero and would turn -1 into 0, the epoch's own
        // number. The expected -1 needs rounding down, just as -1001 becomes -2.
        QTest::addRow("just before the epoch rounds down") << qint64(-1) << QStringLiteral("-1");
        QTest::addRow("one millisecond before") << qint64(-1000) << QStringLiteral("-1");
        QTest::addRow("a bit more than one before") << qint64(-1001) << QStringLiteral("-2");
    }
    void fromClock()
    {
        QFETCH(qint64, micros);
        QFETCH(QString, id);
        // Replaces the clock from init(). The value is captured by copy because the function stays
        // installed until cleanup(), after this local is gone.
        SessionIds::setClock([micros] { return micros; });
        QCOMPARE(SessionIds::fromClock(), id);
    }

    void nextFree_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("id");
        QTest::addRow("the clock's number when free") << Setup([](PreferenceStore &) {}) << ms(0);
        QTest::addRow("listed in all_sessions")
            << Setup([](PreferenceStore &s) { s.setStringList(QStringLiteral("all_sessions"), { ms(0) }); }) << ms(1);
        QTest::addRow("a stored document the list lacks")
            << Setup([](PreferenceStore &s) { s.setString(ChatStorage::documentKey(ms(0)), QStringLiteral("{}")); })
            << ms(1);
        QTest::addRow("in the trash")
            << Setup([](PreferenceStore &s) { s.setString(SessionTrash::documentKey(ms(0)), QStringLiteral("{}")); })
            << ms(1);
        // Nothing is written to the store here; the memory of issued numbers alone makes ms(0)
        // unavailable.
        QTest::addRow("made a moment ago by this process")
            << Setup([](PreferenceStore &) { SessionIds::next(); }) << ms(1);
        QTest::addRow("several taken in a row, each in another way")
            << Setup([](PreferenceStore &s) {
                   // The search steps over ms(0) in the list, ms(1) in the trash and ms(2) as a
                   // bare document, so ms(3) is the first free one. The "5" has no influence.
                   s.setStringList(QStringLiteral("all_sessions"), { QStringLiteral("5"), ms(0) });
                   s.setString(SessionTrash::documentKey(ms(1)), QStringLiteral("{}"));
                   s.setString(ChatStorage::documentKey(ms(2)), QStringLiteral("{}"));
               })
            << ms(3);
        QTest::addRow("a number below the clock's taken: no matter")
            << Setup([](PreferenceStore &s) { s.setStringList(QStringLiteral("all_sessions"), { ms(-1) }); }) << ms(0);
    }
    void nextFree()
    {
        QFETCH(Setup, setup);
        QFETCH(QString, id);
        TestEnv env;
        setup(*env.prefs);
        QCOMPARE(SessionIds::next(), id);
        // The new identifier has not been stored anywhere, yet it must count as taken at once.
        QVERIFY(SessionIds::isTaken(id));
    }

    void chatStateAndNewChats()
    {
        TestEnv env;
        storeSession(ms(0)); // a session stored earlier in this millisecond
        SessionIds::forgetIssued();
        Conversation conversation;
        QCOMPARE(conversation.sessionId(), ms(1));
        // A quick double "new chat": two sessions, two identifiers.
        runTask(conversation.startNewSession());
        const QString first = conversation.sessionId();
        runTask(conversation.startNewSession());
        const QString second = conversation.sessionId();
        QCOMPARE(first, ms(2));
        QCOMPARE(second, ms(3));
        // ms(1) is absent: constructing the Conversation used up that number without listing a
        // session, while each startNewSession() added its own.
        QCOMPARE(env.prefs->getStringList(QStringLiteral("all_sessions")), QStringList({ ms(0), first, second }));
    }

    void importTakesFreeNumbers()
    {
        TestEnv env;
        storeSession(QStringLiteral("42"));
        storeSession(ms(0));
        SessionIds::forgetIssued();
        QList<ConversationExport::Conversation> incoming;
        // Its own number is free: kept. Taken: a copy under the next free number, which is
        // neither stored nor one of the incoming ones.
        incoming.append({ ms(1), QStringLiteral("kept"), { ChatMessage::user(QStringLiteral("a")) } });
        incoming.append({ QStringLiteral("42"), QStringLiteral("copy one"), { ChatMessage::user(QStringLiteral("b")) } });
        incoming.append({ QStringLiteral("42"), QStringLiteral("copy two"), { ChatMessage::user(QStringLiteral("c")) } });
        const ConversationArchive::ImportReport report = ConversationArchive::importConversations(incoming);
        QVERIFY2(report.ok(), qPrintable(report.error));
        QCOMPARE(report.added, 1);
        QCOMPARE(report.copied, 2);
        // ms(1) keeps its number. For the first "42" the search passes ms(0), which is stored, and
        // ms(1), which is incoming, and lands on ms(2); the second "42" then gets ms(3).
        QCOMPARE(env.prefs->getStringList(QStringLiteral("all_sessions")),
                 QStringList({ QStringLiteral("42"), ms(0), ms(1), ms(2), ms(3) }));
        QCOMPARE(runTask(ChatStorage::getSessionTitle(ms(2))), QStringLiteral("copy one"));
        QCOMPARE(runTask(ChatStorage::getSessionTitle(ms(3))), QStringLiteral("copy two"));
    }
};

QTEST_GUILESS_MAIN(TestSessionIds)
#include "tst_session_ids.moc"
