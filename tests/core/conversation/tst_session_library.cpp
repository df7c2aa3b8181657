// The drawer's view of the store: the session index kept with every save and clear (and rebuilt
// for stores older builds wrote), renames, pins and their order, delete with undo, the trash
// and its purge. All against the real preference store in a temporary folder.
#include "conversation/conversation.h"
#include "conversation/session_library.h"
#include "conversation/session_trash.h"
#include "run_task.h"
#include "storage/chat_storage.h"
#include "storage/session_index.h"
#include "test_env.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {
// Drives the index, the list model, the library and Conversation over one store, then checks both
// what the models show and the raw keys left behind. Sessions go in through save(), through
// messages added to a Conversation, or in the older layout through writeOldStore(). Activity times
// come from the fixture's clock, while the library takes its deletion times from a clock of its
// own that has to be set separately. An index rebuild finishes later in the event loop, so tests
// that depend on its result wait before reading it.
constexpr qint64 kDay = 24 * 60 * 60 * 1000;
// Holds the identifiers in storage order; the order shown in the drawer is worked out separately
// by SessionListModel.
const QString kAll = QStringLiteral("all_sessions");
// The latest pin comes first: pinning 1 and then 2 stores {2, 1}.
const QString kPinned = QStringLiteral("pinned_sessions");

// Builds the stored text of a session without saving it. User and bot messages alternate from
// index 0, so a count of 2 gives "question 0" and "answer 1", and a count of 0 gives a document
// with a title and no messages.
QString doc(const QString &title, int messages)
{
    ChatMessages list;
    for (int i = 0; i < messages; ++i)
        list.append(i % 2 ? ChatMessage::bot(QStringLiteral("answer %1").arg(i)) : ChatMessage::user(QStringLiteral("question %1").arg(i)));
    return QString::fromStdString(ChatStorage::sessionDocument(list, title));
}

// What an older build leaves: the list and the documents, nothing else.
void writeOldStore(PreferenceStore *prefs, const QList<std::pair<QString, QString>> &sessions)
{
    QStringList ids;
    for (const auto &[id, document] : sessions) {
        // Goes straight to the store because ChatStorage::saveSession() would also write an index
        // entry, leaving nothing to rebuild.
        prefs->setString(QStringLiteral("session_") + id, document);
        ids.append(id);
    }
    prefs->setStringList(kAll, ids);
}

// Reads the rows from top to bottom, so comparing the result checks the display order together
// with the titles.
QStringList titles(SessionListModel *model)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out.append(model->data(model->index(row), SessionListModel::TitleRole).toString());
    return out;
}

// Replaces the whole session rather than appending to it: saving 3 and then 4 messages leaves 4.
// The index entry gets its activity time from the clock at this moment, so set clock.ms beforehand
// where order matters.
void save(const QString &id, const QString &title, int messages)
{
    ChatMessages list;
    for (int i = 0; i < messages; ++i)
        list.append(ChatMessage::user(QStringLiteral("m%1").arg(i)));
    runTask(ChatStorage::saveSession(id, list, title));
}

// A clock that moves only when a test assigns to ms.
struct FixedClock
{
    qint64 ms = 1'700'000'000'000;
    SessionIndex::Clock clock()
    {
        // Captures the object and not the number, so a later change of ms takes effect without
        // another setClock(). In return the FixedClock must stay alive and in place while the
        // function is installed.
        return [this] { return ms; };
    }
};
} // namespace

// QtTest calls init() and cleanup() around each test function and each data row, so each starts
// with a new store. The clock member is not reset in between: it keeps the value the previous test
// left, and a test that checks activity times has to set its own.
class TestSessionLibrary : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnv>();
        SessionIndex::setClock(clock.clock());
    }
    void cleanup()
    {
        // Takes back the function that points into this fixture. Conversations and models are
        // locals of the test functions, so they are already destroyed when the store goes in the
        // next step.
        SessionIndex::setClock({});
        env.reset();
    }

    void indexFollowsSavesAndClears()
    {
        clock.ms = 5000;
        save(QStringLiteral("100"), QStringLiteral("First"), 3);
        clock.ms = 6000;
        save(QStringLiteral("200"), QStringLiteral("Second"), 1);
        // Saved again at 6000, session 100 must move from activity 5000 and 3 messages to 6000 and
        // 4, without a second entry appearing.
        save(QStringLiteral("100"), QStringLiteral("First"), 4); // an append
        const QString expected = QStringLiteral(R"({"100":{"activity":6000,"messages":4,"title":"First"},)"
                                                R"("200":{"activity":6000,"messages":1,"title":"Second"}})");
        // Compares the exact stored text, so the order of the keys and the absence of spaces count
        // too.
        QCOMPARE(env->prefs->getString(QStringLiteral("sessions_index")).value_or(QString()), expected);

        runTask(ChatStorage::clearSession(QStringLiteral("100")));
        QCOMPARE(env->prefs->getString(QStringLiteral("sessions_index")).value_or(QString()),
                 QStringLiteral(R"({"200":{"activity":6000,"messages":1,"title":"Second"}})"));

        // On disk in the same write as the list: a store opened afresh reads both.
        env->prefs->flush();
        // A second store on the same file sees only what has reached the disk, which is why the
        // flush comes first. Its index is likewise looked up for this store and not for
        // env->prefs.
        PreferenceStore reopened(env->prefsPath());
        QCOMPARE(reopened.getStringList(kAll).value_or(QStringList()), QStringList { QStringLiteral("200") });
        QCOMPARE(SessionIndex::of(&reopened)->entries().keys(), QStringList { QStringLiteral("200") });
        QCOMPARE(SessionIndex::of(&reopened)->entry(QStringLiteral("200"))->title, QStringLiteral("Second"));
    }

    void indexRebuiltWhenMissingOrStale_data()
    {
        QTest::addColumn<QString>("indexText"); // "" = no index stored
        QTest::addColumn<QStringList>("before"); // titles shown before the rebuild ends
        // A session without a usable index entry appears as "New Chat" until its document has been
        // read.
        QTest::addRow("no index") << "" << QStringList { "New Chat", "New Chat", "New Chat" };
        // Entries that exist are used at once; only session 1 waits for the rebuild. All activity
        // times are 0, so the rows follow the identifiers downwards: 3, 2, 1.
        QTest::addRow("one id missing")
            << R"({"3":{"activity":0,"messages":1,"title":"Three"},"2":{"activity":0,"messages":2,"title":"Two"}})"
            << QStringList { "Three", "Two", "New Chat" };
        QTest::addRow("damaged index") << "{not json" << QStringList { "New Chat", "New Chat", "New Chat" };
        // One bad entry does not spoil the others. An entry without a title is unusable, as for 3,
        // whereas 1 has nothing but a title and is still shown.
        QTest::addRow("damaged entry")
            << R"({"3":{"messages":1},"2":{"activity":0,"messages":2,"title":"Two"},"1":{"title":"One"}})"
            << QStringList { "New Chat", "Two", "One" };
    }
    void indexRebuiltWhenMissingOrStale()
    {
        QFETCH(QString, indexText);
        QFETCH(QStringList, before);
        writeOldStore(env->prefs.get(), { { QStringLiteral("1"), doc(QStringLiteral("One"), 0) },
                                          { QStringLiteral("2"), doc(QStringLiteral("Two"), 2) },
                                          { QStringLiteral("3"), doc(QStringLiteral("Three"), 1) } });
        if (!indexText.isEmpty())
            env->prefs->setString(QStringLiteral("sessions_index"), indexText);
        SessionListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The spy has to be in place before setIds(), which is followed by a rebuild without an
        // explicit call to rebuildMissing().
        QSignalSpy rebuilt(SessionIndex::of(env->prefs.get()), &SessionIndex::rebuilt);
        model.setIds({ QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3") });
        // Still the titles from before the rebuild, since control has not returned to the event
        // loop yet.
        QCOMPARE(titles(&model), before);
        // wait() notices only signals sent while it runs, so the test also relies on the rebuild
        // not finishing inside setIds().
        QVERIFY(rebuilt.wait(2000));
        QCOMPARE(titles(&model), (QStringList { "Three", "Two", "One" }));
        // Row 1 is "Two", whose document has two messages; in the rows without an index this count
        // can only come from that document.
        QCOMPARE(model.data(model.index(1), SessionListModel::MessageCountRole).toInt(), 2);
        // Stored, so the next start reads no document.
        const SessionIndex::Entries stored = SessionIndex::fromJson(*env->prefs->getString(QStringLiteral("sessions_index")));
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored.value(QStringLiteral("1")).title, QStringLiteral("One"));
        // Nothing missing: no second rebuild.
        model.refreshTitles();
        // Checked right after the refresh: a rebuild started by it would still be under way, as it
        // needs the event loop to finish.
        QVERIFY(!SessionIndex::of(env->prefs.get())->isRebuilding());
    }

    void rebuildKeepsWhatChangedMeanwhile()
    {
        writeOldStore(env->prefs.get(), { { QStringLiteral("1"), doc(QStringLiteral("Old"), 1) },
                                          { QStringLiteral("2"), doc(QStringLiteral("Gone"), 1) } });
        SessionIndex *index = SessionIndex::of(env->prefs.get());
        QSignalSpy rebuilt(index, &SessionIndex::rebuilt);
        // Starts the rebuild while the store still holds "Old" and "Gone". The save and the clear
        // below come before its end is awaited, so its results may be outdated by then.
        index->rebuildMissing();
        save(QStringLiteral("1"), QStringLiteral("Newer"), 5);
        runTask(ChatStorage::clearSession(QStringLiteral("2")));
        QVERIFY(rebuilt.wait(2000));
        // The later save wins: 1 keeps "Newer" with 5 messages instead of going back to "Old" with
        // 1, and the cleared 2 is not brought back.
        QCOMPARE(index->entry(QStringLiteral("1"))->title, QStringLiteral("Newer"));
        QCOMPARE(index->entry(QStringLiteral("1"))->messageCount, 5);
        QVERIFY(!index->entry(QStringLiteral("2")));
    }

    void displayOrder_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("pinned");
        QTest::addColumn<QList<qint64>>("activity"); // per id, 0 = never given a time
        QTest::addColumn<QStringList>("order");
        QTest::addRow("newest activity first") << QStringList { "1", "2", "3" } << QStringList {}
                                               << QList<qint64> { 30, 10, 20 } << QStringList { "1", "3", "2" };
        QTest::addRow("no time: by identifier") << QStringList { "100", "300", "200" } << QStringList {}
                                                << QList<qint64> { 0, 0, 0 } << QStringList { "300", "200", "100" };
        // A session without a time is ranked by its identifier in place of the time. Here 500
        // counts as 500, 200 has its real time 400 and 100 counts as 100, which gives 500, 200,
        // 100.
        QTest::addRow("time and identifier mixed") << QStringList { "100", "500", "200" } << QStringList {}
                                                   << QList<qint64> { 0, 0, 400 } << QStringList { "500", "200", "100" };
        // Pins follow the pin list and ignore activity; the remaining sessions follow by time, 4
        // with 40 before 3 with 30.
        QTest::addRow("pinned on top in pin order") << QStringList { "1", "2", "3", "4" } << QStringList { "2", "1" }
                                                    << QList<qint64> { 10, 20, 30, 40 } << QStringList { "2", "1", "4", "3" };
        // The unknown 9 is skipped without leaving a gap, and 1 still comes before 2 although 2 is
        // more recent.
        QTest::addRow("pin of a session not listed") << QStringList { "1", "2" } << QStringList { "9", "1" }
                                                     << QList<qint64> { 10, 20 } << QStringList { "1", "2" };
        QTest::addRow("equal times: newer identifier first") << QStringList { "1", "2" } << QStringList {}
                                                             << QList<qint64> { 50, 50 } << QStringList { "2", "1" };
    }
    void displayOrder()
    {
        QFETCH(QStringList, ids);
        QFETCH(QStringList, pinned);
        QFETCH(QList<qint64>, activity);
        QFETCH(QStringList, order);
        SessionIndex::Entries entries;
        for (qsizetype i = 0; i < ids.size(); ++i)
            entries.insert(ids.at(i), { QStringLiteral("t"), activity.at(i), 0 });
        // First the ordering rule on its own, with hand-made entries and nothing read from the
        // store.
        QCOMPARE(SessionListModel::displayOrder(ids, pinned, entries), order);

        // The same through the store and the drawer's model.
        for (qsizetype i = 0; i < ids.size(); ++i) {
            // A row's 0 becomes a clock reading of 0, so the saved entry looks like one that was
            // never given a time.
            clock.ms = activity.at(i);
            save(ids.at(i), QStringLiteral("t"), 1);
        }
        // Writes the list directly, since pinning one by one through the library would put the
        // latest pin first, and a row may name a session that does not exist.
        env->prefs->setStringList(kPinned, pinned);
        SessionListModel model;
        model.setIds(ids);
        QCOMPARE(model.shownIds(), order);
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(model.data(model.index(row), SessionListModel::PinnedRole).toBool(), pinned.contains(order.at(row)));
    }

    void pinMovesToTop()
    {
        // The clock stands still during these saves, so all times are equal and the starting order
        // is 3, 2, 1 by identifier.
        for (const char *id : { "1", "2", "3" })
            save(QString::fromLatin1(id), QStringLiteral("t"), 1);
        Conversation conversation;
        QAbstractItemModelTester tester(conversation.sessions(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        runTask(conversation.loadAllSessions());
        SessionLibrary *library = conversation.library();
        library->setPinned(QStringLiteral("1"), true);
        QCOMPARE(conversation.sessions()->shownIds(), (QStringList { "1", "3", "2" }));
        // A new pin goes in front of the older ones, so 2 overtakes 1.
        library->setPinned(QStringLiteral("2"), true);
        QCOMPARE(conversation.sessions()->shownIds(), (QStringList { "2", "1", "3" }));
        QCOMPARE(env->prefs->getStringList(kPinned).value_or(QStringList()), (QStringList { "2", "1" }));
        // Once unpinned, 2 returns to its ordinary place, below 3, and does not stay where it was.
        library->setPinned(QStringLiteral("2"), false);
        QCOMPARE(conversation.sessions()->shownIds(), (QStringList { "1", "3", "2" }));
        // Clearing a pinned session leaves no pin behind.
        conversation.setSessionId(QStringLiteral("1"));
        // clearSession() acts on the conversation's current session, which is why the identifier
        // is set first. The pin of 1 is the only one left at this point, so the list must end up
        // empty.
        runTask(conversation.clearSession());
        QCOMPARE(env->prefs->getStringList(kPinned).value_or(QStringList()), QStringList {});
    }

    void rename_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored"); // "" = no custom title key
        QTest::addRow("custom title") << "Trip plans" << "Trip plans" << "Trip plans";
        QTest::addRow("trimmed") << "  Trip  " << "Trip" << "Trip";
        // An empty name removes the custom title, and the one in the document shows again. Blanks
        // are trimmed first, so a name made of blanks does the same.
        QTest::addRow("empty: stored title") << "" << "Document title" << "";
        QTest::addRow("blank: stored title") << " \t " << "Document title" << "";
    }
    void rename()
    {
        QFETCH(QString, given);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        const QString id = QStringLiteral("42");
        save(id, QStringLiteral("Document title"), 2);
        const QString document = *env->prefs->getString(QStringLiteral("session_42"));
        Conversation conversation;
        runTask(conversation.loadAllSessions());
        QSignalSpy changed(conversation.sessions(), &SessionListModel::dataChanged);
        // Gives the empty and blank rows a custom title to remove. It also accounts for one of the
        // two dataChanged signals expected below, one for each rename.
        conversation.library()->rename(id, QStringLiteral("Earlier name"));
        conversation.library()->rename(id, given);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(conversation.sessions()->shownTitle(id), shown);
        QCOMPARE(env->prefs->getString(QStringLiteral("custom_title_42")).value_or(QString()), stored);
        // Tells a removed key from one holding an empty string; the comparison above treats both
        // alike.
        QCOMPARE(env->prefs->containsKey(QStringLiteral("custom_title_42")), !stored.isEmpty());
        // The document keeps its own title, so an older build reads it as before.
        QCOMPARE(*env->prefs->getString(QStringLiteral("session_42")), document);
        // A fresh list (next start) shows the same.
        SessionListModel fresh;
        fresh.setIds({ id });
        QCOMPARE(titles(&fresh), QStringList { shown });
        // This role yields the custom title alone and is empty when there is none, unlike the
        // title role, which falls back to the document's.
        QCOMPARE(fresh.data(fresh.index(0), SessionListModel::CustomTitleRole).toString(), stored);
    }

    void customTitleWinsOverKnownTitle()
    {
        Conversation conversation;
        conversation.addMessage(ChatMessage::user(QStringLiteral("first words")));
        runTask(conversation.loadAllSessions());
        const QString id = conversation.sessionId();
        conversation.library()->rename(id, QStringLiteral("Mine"));
        // Adding a message saves the session again, and that must not put the title taken from the
        // messages over the custom one.
        conversation.addMessage(ChatMessage::user(QStringLiteral("more")));
        QCOMPARE(conversation.sessions()->shownTitle(id), QStringLiteral("Mine"));
        // The document still takes its title from the first user text.
        QCOMPARE(runTask(ChatStorage::getSessionTitle(id)), QStringLiteral("first words"));
    }

    void deleteThenUndo()
    {
        clock.ms = 1000;
        save(QStringLiteral("1"), QStringLiteral("One"), 1);
        save(QStringLiteral("2"), QStringLiteral("Two"), 3);
        save(QStringLiteral("3"), QStringLiteral("Three"), 1);
        // Session 2 is pinned second and not first, so a restore that simply pinned it again would
        // show up as {2, 3}.
        env->prefs->setStringList(kPinned, { QStringLiteral("3"), QStringLiteral("2") });
        env->prefs->setString(QStringLiteral("custom_title_2"), QStringLiteral("Renamed"));
        const QString document = *env->prefs->getString(QStringLiteral("session_2"));
        // A copy taken before the delete, because the index drops the entry and the restored one
        // is compared with it.
        const SessionIndexEntry entry = *SessionIndex::of(env->prefs.get())->entry(QStringLiteral("2"));
        Conversation conversation;
        QAbstractItemModelTester tester(conversation.sessions(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        runTask(conversation.loadAllSessions());
        const QStringList order = conversation.sessions()->shownIds();
        QSignalSpy deleted(conversation.library(), &SessionLibrary::sessionDeleted);

        conversation.library()->deleteSession(QStringLiteral("2"));
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted.at(0).at(0).toString(), QStringLiteral("2"));
        // The signal carries the identifier, the message and the label of the undo action, in this
        // order.
        QCOMPARE(deleted.at(0).at(1).toString(), QStringLiteral("Conversation deleted"));
        QCOMPARE(deleted.at(0).at(2).toString(), QStringLiteral("Undo"));
        QCOMPARE(conversation.sessions()->ids(), (QStringList { "1", "3" }));
        // Nothing of the session may remain under its live keys: the document, the custom title,
        // the pin and the index entry all go.
        QVERIFY(!env->prefs->containsKey(QStringLiteral("session_2")));
        QVERIFY(!env->prefs->containsKey(QStringLiteral("custom_title_2")));
        QCOMPARE(env->prefs->getStringList(kPinned).value_or(QStringList()), QStringList { "3" });
        QVERIFY(!SessionIndex::of(env->prefs.get())->entry(QStringLiteral("2")));
        QCOMPARE(conversation.library()->trash()->rowCount(), 1);
        // The trash shows the name the user saw in the drawer, not the "Two" inside the document.
        QCOMPARE(conversation.library()->trash()->data(conversation.library()->trash()->index(0), TrashListModel::TitleRole).toString(),
                 QStringLiteral("Renamed"));
        // The document moves to the trash key unchanged, which lets undo put back the identical
        // text.
        QCOMPARE(env->prefs->getString(QStringLiteral("trash_session_2")).value_or(QString()), document);

        conversation.library()->undoDelete(QStringLiteral("2"));
        // Back between 1 and 3, not appended at the end, so the trash has to remember the old
        // position.
        QCOMPARE(conversation.sessions()->ids(), (QStringList { "1", "2", "3" }));
        QCOMPARE(conversation.sessions()->shownIds(), order);
        QCOMPARE(*env->prefs->getString(QStringLiteral("session_2")), document);
        QCOMPARE(env->prefs->getString(QStringLiteral("custom_title_2")).value_or(QString()), QStringLiteral("Renamed"));
        QCOMPARE(env->prefs->getStringList(kPinned).value_or(QStringList()), (QStringList { "3", "2" }));
        QVERIFY(*SessionIndex::of(env->prefs.get())->entry(QStringLiteral("2")) == entry);
        QCOMPARE(conversation.library()->trash()->rowCount(), 0);
        // Undo also empties the trash key; otherwise the session would exist in both places.
        QVERIFY(!env->prefs->containsKey(QStringLiteral("trash_session_2")));
    }

    void deletingTheShownSessionStartsAnEmptyOne()
    {
        Conversation conversation;
        conversation.addMessage(ChatMessage::user(QStringLiteral("keep me")));
        const QString shown = conversation.sessionId();
        runTask(conversation.loadAllSessions());
        QCOMPARE(conversation.sessions()->data(conversation.sessions()->index(0), SessionListModel::CurrentRole).toBool(), true);

        conversation.library()->deleteSession(shown);
        // The conversation may not stay on the deleted identifier, or the next message would be
        // saved under it again.
        QVERIFY(conversation.sessionId() != shown);
        QVERIFY(conversation.messageList().isEmpty());
        // The empty session that takes over is not listed.
        QCOMPARE(conversation.sessions()->rowCount(), 0);

        conversation.library()->undoDelete(shown);
        // Undo also reopens the session if it was the one shown. The switch may complete later in
        // the event loop, hence the retrying comparison.
        QTRY_COMPARE(conversation.sessionId(), shown);
        QCOMPARE(conversation.messageList().size(), 1);
        QCOMPARE(conversation.sessions()->data(conversation.sessions()->index(0), SessionListModel::CurrentRole).toBool(), true);
    }

    void restoreAndDeleteForeverFromTrash()
    {
        clock.ms = 10 * kDay;
        save(QStringLiteral("1"), QStringLiteral("One"), 1);
        save(QStringLiteral("2"), QStringLiteral("Two"), 1);
        Conversation conversation;
        // Separate from the clock given to SessionIndex in init(); both read the same clock.ms
        // here, so one assignment moves both.
        conversation.library()->setClock([this] { return clock.ms; });
        runTask(conversation.loadAllSessions());
        conversation.library()->deleteSession(QStringLiteral("1"));
        // Puts a second between the two deletions, so that "most recent first" has a single right
        // answer.
        clock.ms += 1000;
        conversation.library()->deleteSession(QStringLiteral("2"));
        TrashListModel *trash = conversation.library()->trash();
        QAbstractItemModelTester tester(trash, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(trash->rowCount(), 2);
        // Most recently deleted first, with its date.
        QCOMPARE(trash->data(trash->index(0), TrashListModel::SessionIdRole).toString(), QStringLiteral("2"));
        QCOMPARE(trash->data(trash->index(0), TrashListModel::DeletedAtRole).toLongLong(), 10 * kDay + 1000);
        QVERIFY(!trash->data(trash->index(0), TrashListModel::DeletedDateRole).toString().isEmpty());

        conversation.library()->restore(QStringLiteral("1"));
        QCOMPARE(conversation.sessions()->ids(), QStringList { "1" });
        QCOMPARE(conversation.sessions()->shownTitle(QStringLiteral("1")), QStringLiteral("One"));
        // The document itself is readable again under its live key, not just listed.
        QCOMPARE(runTask(ChatStorage::loadSession(QStringLiteral("1"))).size(), 1);
        QCOMPARE(trash->rowCount(), 1);

        conversation.library()->deleteForever(QStringLiteral("2"));
        QCOMPARE(trash->rowCount(), 0);
        QVERIFY(!env->prefs->containsKey(QStringLiteral("trash_session_2")));
        conversation.library()->restore(QStringLiteral("2")); // gone: nothing happens
        QCOMPARE(conversation.sessions()->ids(), QStringList { "1" });
    }

    void purgeAfterThirtyDays_data()
    {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("kept");
        QTest::addRow("a day") << kDay << true;
        // The limit is inclusive: at exactly 30 days a session stays, and only a greater age
        // removes it.
        QTest::addRow("exactly 30 days") << 30 * kDay << true;
        QTest::addRow("30 days and a second") << 30 * kDay + 1000 << false;
        QTest::addRow("a year") << 365 * kDay << false;
    }
    void purgeAfterThirtyDays()
    {
        QFETCH(qint64, age);
        QFETCH(bool, kept);
        save(QStringLiteral("1"), QStringLiteral("One"), 1);
        save(QStringLiteral("2"), QStringLiteral("Fresh"), 1);
        Conversation conversation;
        qint64 now = 400 * kDay;
        // Captured by reference, so the additions to now below move the library's time without
        // setting the clock again.
        conversation.library()->setClock([&now] { return now; });
        conversation.library()->deleteSession(QStringLiteral("1"));
        // Splits the age in two steps so that session 2 ends up exactly one day old. For 30 days
        // and a second, 1 is deleted on day 400, 2 on day 429 plus a second, and the purge runs on
        // day 430 plus a second.
        now += age - kDay;
        conversation.library()->deleteSession(QStringLiteral("2")); // a day younger: always kept
        now += kDay;
        conversation.library()->purgeExpired();
        QCOMPARE(env->prefs->containsKey(QStringLiteral("trash_session_1")), kept);
        // The purge has to judge each session by its own deletion time and not empty the whole
        // trash.
        QVERIFY(env->prefs->containsKey(QStringLiteral("trash_session_2")));
        QCOMPARE(conversation.library()->trash()->rowCount(), kept ? 2 : 1);
    }

    void hookRunsBeforeEveryDestructiveAction_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addRow("clear") << "clear";
        QTest::addRow("delete") << "delete";
        QTest::addRow("erase") << "erase";
    }
    void hookRunsBeforeEveryDestructiveAction()
    {
        QFETCH(QString, action);
        save(QStringLiteral("7"), QStringLiteral("Seven"), 1);
        Conversation conversation;
        conversation.setSessionId(QStringLiteral("7"));
        // Erasing needs a session that is already in the trash. This delete comes before the hook
        // is installed, so it leaves no entry in calls.
        if (action == QLatin1String("erase"))
            conversation.library()->deleteSession(QStringLiteral("7"));
        QStringList calls;
        // The hook receives the kind of action as its reason, with the same words the data rows
        // use.
        conversation.library()->setBeforeDestructiveAction([&calls, this](const QString &reason) {
            // Called while the store still holds what is about to go.
            const bool held = env->prefs->containsKey(QStringLiteral("session_7"))
                || env->prefs->containsKey(QStringLiteral("trash_session_7"));
            // Records the state at the moment of the call, as by the end of the action the keys
            // have changed and the order could no longer be told.
            calls.append(reason + (held ? QStringLiteral(":held") : QStringLiteral(":gone")));
        });
        if (action == QLatin1String("clear"))
            runTask(conversation.clearSession());
        else if (action == QLatin1String("delete"))
            conversation.library()->deleteSession(QStringLiteral("7"));
        else
            conversation.library()->deleteForever(QStringLiteral("7"));
        // Exactly one call per action: deleting the session that is currently shown must not
        // report a "clear" as well.
        QCOMPARE(calls, QStringList { action + QStringLiteral(":held") });
    }

    void oldFormatStoreReadsTheSame()
    {
        const QString first = doc(QStringLiteral("Alpha"), 2);
        const QString second = doc(QStringLiteral("Beta"), 4);
        writeOldStore(env->prefs.get(), { { QStringLiteral("100"), first }, { QStringLiteral("200"), second } });
        env->prefs->flush();
        PreferenceStore old(env->prefsPath());
        // Conversation is not told which store to use; it works on the current instance, so this
        // has to come before it is constructed.
        PreferenceStore::setInstance(&old);
        Conversation conversation;
        runTask(conversation.loadAllSessions());
        QCOMPARE(conversation.sessions()->ids(), (QStringList { "100", "200" }));
        // The titles arrive only when the missing index has been rebuilt, hence the retry. The old
        // documents bring no activity time, so 200 stands before 100 by identifier.
        QTRY_COMPARE(titles(conversation.sessions()), (QStringList { "Beta", "Alpha" }));
        runTask(conversation.loadSession(QStringLiteral("100")));
        QCOMPARE(conversation.messageList().size(), 2);
        // Nothing an older build knows has changed; only the new keys were added.
        QCOMPARE(old.getString(QStringLiteral("session_100")).value_or(QString()), first);
        QCOMPARE(old.getString(QStringLiteral("session_200")).value_or(QString()), second);
        QCOMPARE(old.getStringList(kAll).value_or(QStringList()), (QStringList { "100", "200" }));
        QVERIFY(old.containsKey(QStringLiteral("sessions_index")));
        // Keys for pins and custom titles appear only when such a thing is set; reading an old
        // store must not create them.
        QVERIFY(!old.containsKey(kPinned));
        QVERIFY(!old.containsKey(QStringLiteral("custom_title_100")));
        old.flush();
        // The local store is destroyed on return, so the instance pointer has to go back to the
        // fixture's store before that.
        PreferenceStore::setInstance(env->prefs.get());
    }

private:
    // Held by pointer so that init() can build a new environment for each run and cleanup() can
    // destroy it at a fixed moment.
    std::unique_ptr<TestEnv> env;
    // A member and not a local, because the function installed in init() refers to it for the
    // whole test.
    FixedClock clock;
};

QTEST_GUILESS_MAIN(TestSessionLibrary)
#include "tst_session_library.moc"
