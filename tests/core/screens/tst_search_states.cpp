// The view states of search: the popup's (results as a model, off the UI thread, a newer query
// taking over from an older one) and the find bar's (count, next / previous around the ends,
// following the conversation as it changes).
#include "conversation/message_list_model.h"
#include "model/session_document.h"
#include "screens/sheets/conversation_search_state.h"
#include "screens/chat/find_in_conversation_state.h"
#include "storage/lazy_string.h"
#include "storage/session_folders.h"
#include "test_env.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {
// Writes both halves of a stored conversation: the document under its own key and the identifier
// at the end of the list. The order of calls thus becomes the stored order, and the tests below
// expect the conversation stored last to be found first.
void store(TestEnv &env, const QString &id, const QString &title, const ChatMessages &messages)
{
    env.prefs->setString(u"session_"_qs + id, QString::fromStdString(SessionDocument::toJson(messages, title)));
    // A missing list reads as empty, so the first call creates it.
    QStringList all = env.prefs->getStringList(u"all_sessions"_qs).value_or(QStringList {});
    all.append(id);
    env.prefs->setStringList(u"all_sessions"_qs, all);
}

// Reads one role from every row as text. Numbers are converted too, so a match count of 5 is
// compared as "5".
QStringList column(const SearchResultsModel &m, int role)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out.append(m.data(m.index(r), role).toString());
    return out;
}

// The messages shared by most tests here. "paris" occurs once in row 0, twice in row 1 and once in
// row 3, where the accented letter must match as well; the picture in row 2 adds none. That gives
// 4 matches in 3 rows.
ChatMessages conversation()
{
    return { ChatMessage::user(u"Tell me about Paris"_qs), ChatMessage::bot(u"Paris is the capital. PARIS!"_qs),
             ChatMessage::picture("UGFyaXM="), ChatMessage::user(u"And Pàris in Texas?"_qs) };
}
} // namespace

class TestSearchStates : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void resultsArriveAsAModel();
    void searchRunsOffTheUiThread();
    void newerQuerySupersedesOlder();
    void blankQueryClearsAtOnce();
    void limitedToAFolder_data();
    void limitedToAFolder();
    void findSteps_data();
    void findSteps();
    void findFollowsTheConversation();
    void findCountText();
};

void TestSearchStates::resultsArriveAsAModel()
{
    TestEnv env;
    store(env, u"1"_qs, u"Paris trip"_qs, conversation());
    store(env, u"2"_qs, u"Other"_qs, { ChatMessage::user(u"nothing here"_qs) });
    store(env, u"3"_qs, u"Texas"_qs, { ChatMessage::bot(u"Hello"_qs), ChatMessage::user(u"paris, texas"_qs) });
    ConversationSearchState search;
    // Checks the model's own signals and indexes while results come in, and reports a broken model
    // as a test failure.
    QAbstractItemModelTester tester(search.results(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy ready(&search, &ConversationSearchState::resultsReady);
    // The query differs from the texts in case and in an accent, and still has to find them.
    search.setQuery(u"PÄRIS"_qs);
    // The state is searching as soon as the query is set, before the event loop has run.
    QVERIFY(search.isSearching());
    QVERIFY(ready.wait());
    QVERIFY(!search.isSearching());
    const SearchResultsModel &m = *search.results();
    // Conversation 2 has no match and is missing; 3 was stored after 1 and comes first.
    QCOMPARE(column(m, SearchResultsModel::SessionIdRole), (QStringList { u"3"_qs, u"1"_qs }));
    QCOMPARE(column(m, SearchResultsModel::TitleRole), (QStringList { u"Texas"_qs, u"Paris trip"_qs }));
    // The snippet comes from the first message that matches. In conversation 3 that is message 1,
    // as "Hello" has no match.
    QCOMPARE(column(m, SearchResultsModel::SnippetRole), (QStringList { u"paris, texas"_qs, u"Tell me about Paris"_qs }));
    // The marks surround the text as it was written in the message, not as it was typed in the
    // query.
    QCOMPARE(column(m, SearchResultsModel::SnippetHtmlRole),
             (QStringList { u"<b>paris</b>, texas"_qs, u"Tell me about <b>Paris</b>"_qs }));
    // The title counts too: "Paris trip" gives 1 and the messages 4, together 5. The title "Texas"
    // adds nothing to the single match of conversation 3.
    QCOMPARE(column(m, SearchResultsModel::MatchCountRole), (QStringList { u"1"_qs, u"5"_qs }));
    QCOMPARE(column(m, SearchResultsModel::FirstMessageRole), (QStringList { u"1"_qs, u"0"_qs }));
    QCOMPARE(m.sessionIdAt(1), u"1"_qs);
    QCOMPARE(m.firstMessageAt(0), 1);
    // There are two rows, so 2 is just past the end. Rows out of range give an empty identifier or
    // -1.
    QCOMPARE(m.sessionIdAt(2), QString());
    QCOMPARE(m.firstMessageAt(-1), -1);
}

void TestSearchStates::searchRunsOffTheUiThread()
{
    // A document made on demand is made by whoever reads it first: here the search's worker.
    TestEnv env;
    // Set by the worker and read here only after resultsReady has arrived, so the two threads do
    // not touch it at once.
    QThread *madeOn = nullptr;
    env.prefs->setLazyString(u"session_9"_qs, std::make_shared<const LazyString>([&madeOn] {
                                 madeOn = QThread::currentThread();
                                 return SessionDocument::toJson({ ChatMessage::user(u"lazy text"_qs) }, u"T"_qs);
                             }));
    env.prefs->setStringList(u"all_sessions"_qs, { u"9"_qs });
    ConversationSearchState search;
    QSignalSpy ready(&search, &ConversationSearchState::resultsReady);
    search.setQuery(u"lazy"_qs);
    QVERIFY(ready.wait());
    QCOMPARE(search.results()->rowCount(), 1);
    // Comes before the comparison of threads, because a document that was never made would leave
    // null, which also differs from the current thread.
    QVERIFY(madeOn != nullptr);
    QVERIFY(madeOn != QThread::currentThread());
}

void TestSearchStates::newerQuerySupersedesOlder()
{
    TestEnv env;
    // Enough conversations that the first search is still running when the second comes.
    for (int i = 0; i < 300; ++i)
        store(env, QString::number(i), u"Chat %1"_qs.arg(i),
              { ChatMessage::user(u"apples and pears, number %1"_qs.arg(i)) });
    // The only conversation that matches the second query, so any "apples" result in the model
    // would stand out.
    store(env, u"last"_qs, u"Oranges"_qs, { ChatMessage::user(u"only oranges"_qs) });
    ConversationSearchState search;
    QSignalSpy ready(&search, &ConversationSearchState::resultsReady);
    QSignalSpy reset(search.results(), &QAbstractItemModel::modelReset);
    search.setQuery(u"apples"_qs);
    // No events are processed between the two calls, so results of the first search cannot be
    // delivered before the second query replaces it.
    search.setQuery(u"oranges"_qs);
    QVERIFY(ready.wait());
    QTest::qWait(200); // the older search would have arrived by now
    QCOMPARE(ready.count(), 1);
    QCOMPARE(reset.count(), 1); // the older results never reached the model
    QCOMPARE(column(*search.results(), SearchResultsModel::SessionIdRole), QStringList { u"last"_qs });
}

void TestSearchStates::blankQueryClearsAtOnce()
{
    TestEnv env;
    store(env, u"1"_qs, u"Paris trip"_qs, conversation());
    ConversationSearchState search;
    QSignalSpy ready(&search, &ConversationSearchState::resultsReady);
    search.setQuery(u"paris"_qs);
    QVERIFY(ready.wait());
    // There must be a row to lose, or the clearing below would prove nothing.
    QCOMPARE(search.results()->rowCount(), 1);
    // A query of spaces counts as blank. The checks follow without a turn of the event loop, so
    // the clearing has to happen inside this call.
    search.setQuery(u"  "_qs);
    QCOMPARE(search.results()->rowCount(), 0); // no wait
    QVERIFY(!search.isSearching());
}

void TestSearchStates::limitedToAFolder_data()
{
    QTest::addColumn<QString>("folder"); // a folder's name, "" for all, "?" for one that is gone
    QTest::addColumn<QStringList>("found");
    QTest::addRow("every conversation") << "" << QStringList { "4", "3", "1" };
    // Conversation 2 is in this folder as well but does not match, so folder and text both have to
    // narrow the result.
    QTest::addRow("one folder") << "Trips" << QStringList { "3", "1" };
    QTest::addRow("another folder") << "Work" << QStringList { "4" };
    QTest::addRow("an empty folder") << "Empty" << QStringList {};
    // A folder identifier that no longer exists finds nothing; it does not fall back to every
    // conversation.
    QTest::addRow("a folder that is gone") << "?" << QStringList {};
}

void TestSearchStates::limitedToAFolder()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, found);
    TestEnv env;
    store(env, u"1"_qs, u"Paris trip"_qs, conversation());
    store(env, u"2"_qs, u"Other"_qs, { ChatMessage::user(u"nothing here"_qs) });
    store(env, u"3"_qs, u"Texas"_qs, { ChatMessage::user(u"paris, texas"_qs) });
    store(env, u"4"_qs, u"Office"_qs, { ChatMessage::user(u"the Paris office"_qs) });
    QHash<QString, QString> ids;
    // The last argument runs through 1000, 1001 and 1002 as the map fills, so each folder is
    // created with a different value.
    for (const QString &name : { u"Trips"_qs, u"Work"_qs, u"Empty"_qs })
        ids.insert(name, SessionFolders::create(env.prefs.get(), name, 1000 + ids.size())->id);
    SessionFolders::assign(env.prefs.get(), u"1"_qs, ids[u"Trips"_qs]);
    SessionFolders::assign(env.prefs.get(), u"2"_qs, ids[u"Trips"_qs]);
    SessionFolders::assign(env.prefs.get(), u"3"_qs, ids[u"Trips"_qs]);
    SessionFolders::assign(env.prefs.get(), u"4"_qs, ids[u"Work"_qs]);
    ConversationSearchState search;
    QSignalSpy ready(&search, &ConversationSearchState::resultsReady);
    QSignalSpy folderChanged(&search, &ConversationSearchState::folderIdChanged);
    search.setQuery(u"paris"_qs);
    QVERIFY(ready.wait());
    // Each row first searches without a folder, which shows that all three matches are there
    // before a folder leaves some out.
    QCOMPARE(column(*search.results(), SearchResultsModel::SessionIdRole), (QStringList { u"4"_qs, u"3"_qs, u"1"_qs }));
    // The row without a folder has just been checked by the search above.
    if (folder.isEmpty())
        return;
    // Choosing the folder searches the same text again, within it.
    search.setFolderId(folder == u"?"_qs ? u"999"_qs : ids.value(folder));
    QCOMPARE(folderChanged.size(), 1);
    // The spy already holds the first search's signal, but wait() needs a new one, so this proves
    // that changing the folder alone starts a search.
    QVERIFY(ready.wait());
    QCOMPARE(column(*search.results(), SearchResultsModel::SessionIdRole), found);
    // And back to every conversation.
    search.setFolderId(QString());
    QVERIFY(ready.wait());
    QCOMPARE(search.results()->rowCount(), 3);
}

void TestSearchStates::findSteps_data()
{
    QTest::addColumn<QString>("steps"); // n: next, p: previous
    // The current match is counted from 1 and the row from 0. "No match" is therefore 0 for the
    // one and -1 for the other.
    QTest::addColumn<QList<int>>("currents"); // `current` after each step
    QTest::addColumn<QList<int>>("rows");     // `currentRow` after each step
    // Matches: row 0 (1), row 1 (2), row 3 (1) = 4.
    QTest::addRow("next through the end wraps to the first") << u"nnnn"_qs << QList<int> { 2, 3, 4, 1 } << QList<int> { 1, 1, 3, 0 };
    // Starting at match 1, one step back wraps to match 4 in row 3, and the next goes to match 3,
    // the second one in row 1.
    QTest::addRow("previous from the first wraps to the last") << u"pp"_qs << QList<int> { 4, 3 } << QList<int> { 3, 1 };
    QTest::addRow("there and back") << u"npn"_qs << QList<int> { 2, 1, 2 } << QList<int> { 1, 0, 1 };
}

void TestSearchStates::findSteps()
{
    QFETCH(QString, steps);
    QFETCH(QList<int>, currents);
    QFETCH(QList<int>, rows);
    MessageListModel messages;
    messages.reset(conversation());
    FindInConversationState find;
    find.setMessages(&messages);
    QSignalSpy moved(&find, &FindInConversationState::currentChanged);
    find.setQuery(u"paris"_qs);
    QCOMPARE(find.count(), 4);
    QCOMPARE(find.current(), 1);
    // Row 1 is listed once although it holds two matches.
    QCOMPARE(find.matchingRows(), (QList<int> { 0, 1, 3 }));
    for (qsizetype i = 0; i < steps.size(); ++i) {
        // Cleared before each step, so the check at the end of the loop asks for exactly one
        // signal per step, including the step from match 2 to 3, which stays in row 1.
        moved.clear();
        if (steps.at(i) == u'n')
            find.next();
        else
            find.previous();
        QCOMPARE(find.current(), currents.at(i));
        QCOMPARE(find.currentRow(), rows.at(i));
        QCOMPARE(moved.count(), 1);
    }
}

void TestSearchStates::findFollowsTheConversation()
{
    MessageListModel messages;
    messages.reset(conversation());
    FindInConversationState find;
    find.setMessages(&messages);
    find.setQuery(u"paris"_qs);
    find.next(); // row 1, first "Paris"
    QCOMPARE(find.currentStart(), 0);
    find.next(); // row 1, "PARIS"
    QCOMPARE(find.currentRow(), 1);
    // An offset within the message: the 22 characters of "Paris is the capital. " come before the
    // second match.
    QCOMPARE(find.currentStart(), 22);
    QCOMPARE(find.currentLength(), 5);
    // An answer arriving keeps the place and counts its matches.
    QSignalSpy moved(&find, &FindInConversationState::currentChanged);
    // The new match is added after the current one, so the count goes from 4 to 5, match 3 stays
    // current and no move is signalled.
    messages.append(ChatMessage::bot(u"Paris again"_qs));
    QCOMPARE(find.count(), 5);
    QCOMPARE(find.current(), 3);
    QCOMPARE(moved.count(), 0);
    // Another conversation: back to its first match.
    messages.reset({ ChatMessage::user(u"nothing"_qs), ChatMessage::bot(u"in paris"_qs) });
    // The query survives the change of conversation and is applied to the new messages. The match
    // starts at 3, behind "in ".
    QCOMPARE(find.count(), 1);
    QCOMPARE(find.currentRow(), 1);
    QCOMPARE(find.currentStart(), 3);
    // No match: nothing current, stepping does nothing.
    find.setQuery(u"london"_qs);
    QCOMPARE(find.count(), 0);
    QCOMPARE(find.current(), 0);
    QCOMPARE(find.currentRow(), -1);
    // With no matches there is nothing to wrap around to, so both directions must leave the row at
    // -1.
    find.next();
    find.previous();
    QCOMPARE(find.currentRow(), -1);
}

void TestSearchStates::findCountText()
{
    MessageListModel messages;
    messages.reset(conversation());
    FindInConversationState find;
    find.setMessages(&messages);
    // Without a query the text is empty, which differs from the "0 of 0" of a query that finds
    // nothing.
    QCOMPARE(find.countText(), QString());
    find.setQuery(u"paris"_qs);
    QCOMPARE(find.countText(), u"1 of 4"_qs);
    // Stepping back from the first match wraps to the last, so the text goes from 1 to 4.
    find.previous();
    QCOMPARE(find.countText(), u"4 of 4"_qs);
    find.setQuery(u"zzz"_qs);
    QCOMPARE(find.countText(), u"0 of 0"_qs);
}

// These states need an event loop for their signals but no window system, so a core application is
// enough.
QTEST_GUILESS_MAIN(TestSearchStates)
#include "tst_search_states.moc"
