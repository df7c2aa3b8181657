// Search over the stored conversations: what matches (title, message texts, never pictures),
// folded comparison, snippets, counts, the first matching message, documents read straight from
// the store (written ones and ones not yet made), and stopping when a newer query comes.
#include "model/session_document.h"
#include "search/conversation_search.h"
#include "search/session_texts.h"
#include "storage/chat_storage.h"
#include "run_task.h"
#include "test_env.h"

#include <QFile>
#include <QTest>

namespace {
// One conversation as a test wants it stored. The id becomes part of the preference key.
struct Stored
{
    QString id;
    QString title;
    ChatMessages messages;
};

// Writes the documents straight to the preferences, each under "session_" plus its id, then the
// ids in the order given. The search finds conversations through that list, so an id left out of
// it would not be searched even with its document present.
void store(TestEnv &env, const QList<Stored> &sessions)
{
    QStringList ids;
    for (const Stored &s : sessions) {
        env.prefs->setString(u"session_"_qs + s.id,
                             QString::fromStdString(SessionDocument::toJson(s.messages, s.title)));
        ids.append(s.id);
    }
    env.prefs->setStringList(u"all_sessions"_qs, ids);
}

// "id|title|snippet with [match]|count|first message"
QString describe(const SearchHit &h)
{
    const SearchSnippet &s = h.snippet;
    const QString snippet = s.text.left(s.matchStart) + u'[' + s.text.mid(s.matchStart, s.matchLength)
        + u']' + s.text.mid(s.matchStart + s.matchLength);
    // The three strings go in with one arg() call, so a "%1" inside a title or snippet is not
    // taken for a placeholder. The two numbers then fill %4 and %5.
    return QStringLiteral("%1|%2|%3|%4|%5").arg(h.sessionId, h.title, snippet).arg(h.matchCount).arg(h.firstMessage);
}

QStringList searchAll(TestEnv &env, const QString &query)
{
    // No stop callback is passed, so the search runs to its end and value() can be taken without a
    // check. A query that matches nothing still gives a value, an empty list.
    const auto hits = ConversationSearch::run(ConversationSearch::snapshot(*env.prefs), query);
    QStringList out;
    for (const SearchHit &h : hits.value())
        out.append(describe(h));
    return out;
}

// A picture message: base64 that spells words a query might look for.
ChatMessage pictureSaying(const QByteArray &words)
{
    // The words are put in twice, encoded and plain, so a search that looked into pictures would
    // be caught with either form of the query.
    return ChatMessage::picture(words.toBase64() + "/" + words);
}

// Listed oldest first, while hits are expected newest first. The counts in search_data() are
// counted from these exact texts, so changing a word here can change several rows there.
QList<Stored> library()
{
    return {
        { u"100"_qs, u"Trip to Zürich"_qs,
          { ChatMessage::user(u"Plan a trip to ZURICH in May"_qs),
            ChatMessage::bot(u"Zürich in May is mild. Pack a jacket."_qs) } },
        { u"200"_qs, u"Recipes"_qs,
          { ChatMessage::user(u"Crème brûlée for six?"_qs), pictureSaying("creme brulee zurich"),
            ChatMessage::markdown(u"**Creme brulee**: 6 yolks, cream, sugar."_qs) } },
        { u"300"_qs, u"東京の旅"_qs,
          { ChatMessage::user(u"東京で何を食べる？ 🍣🍣"_qs), ChatMessage::bot(u"寿司 🍣 がおすすめです。"_qs) } },
        { u"400"_qs, u"Only a picture"_qs, { pictureSaying("sunset over zurich") } },
    };
}
} // namespace

class TestConversationSearch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void search_data();
    void search();
    void customTitleIsPreferred();
    void documentNotYetWrittenIsSearched();
    void unreadableDocumentIsSkipped();
    void cancelledSearchGivesNothing();
    void readsDocuments_data();
    void readsDocuments();
    void readsWhatTheConversationReads_data();
    void readsWhatTheConversationReads();
};

void TestConversationSearch::search_data()
{
    // Expected strings have the form describe() builds. The count adds title matches to message
    // matches, and the first message is -1 when only the title matches.
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected"); // newest first
    // Three matches: one in the title and one in each message. The pictures in 200 and 400 also
    // say "zurich" and must not bring those conversations in.
    QTest::addRow("case and accents ignored, title and messages counted")
        << u"zurich"_qs
        << QStringList { u"100|Trip to Zürich|Plan a trip to [ZURICH] in May|3|0"_qs };
    // The dotted capital İ has to fold to a plain i, like other accented letters, for this query
    // to match.
    QTest::addRow("accented capital query") << u"ZÜRİCH"_qs
                                            << QStringList { u"100|Trip to Zürich|Plan a trip to [ZURICH] in May|3|0"_qs };
    // Counts "Crème" in the first message and "Creme" in the last. The picture between them adds
    // nothing.
    QTest::addRow("accented query") << u"CRÈME"_qs
                                    << QStringList { u"200|Recipes|[Crème] brûlée for six?|2|0"_qs };
    // With no message to quote, the snippet is cut from the title.
    QTest::addRow("match in the title only") << u"recipes"_qs
                                             << QStringList { u"200|Recipes|[Recipes]|1|-1"_qs };
    QTest::addRow("match in a later message") << u"jacket"_qs
                                              << QStringList { u"100|Trip to Zürich|Zürich in May is mild. Pack a [jacket].|1|1"_qs };
    QTest::addRow("a match in two messages")
        << u"may"_qs
        << QStringList { u"100|Trip to Zürich|Plan a trip to ZURICH in [May]|2|0"_qs };
    // The title matches too and is counted, but the snippet comes from the message: a message
    // match is preferred for display.
    QTest::addRow("cjk") << u"東京"_qs
                         << QStringList { u"300|東京の旅|[東京]で何を食べる？ 🍣🍣|2|0"_qs };
    // Two in the first message and one in the second make 3. The snippet marks just the first of
    // the two neighbours.
    QTest::addRow("emoji counted in every message") << u"🍣"_qs
                                                    << QStringList { u"300|東京の旅|東京で何を食べる？ [🍣]🍣|3|0"_qs };
    QTest::addRow("pictures never searched") << u"sunset"_qs << QStringList {};
    QTest::addRow("base64 never searched") << u"c3Vuc2V0"_qs << QStringList {};
    QTest::addRow("no match") << u"london"_qs << QStringList {};
    QTest::addRow("blank query") << u"  "_qs << QStringList {};
    // For 200 the four are "Recipes", "Crème", "Creme" and "cream". For 100 the five are the
    // title, "ZURICH", "Zürich", "Pack" and "jacket". Conversation 300 has no c and is left out.
    QTest::addRow("several conversations, newest first")
        << u"c"_qs
        << QStringList { u"400|Only a picture|Only a pi[c]ture|1|-1"_qs,
                         u"200|Recipes|[C]rème brûlée for six?|4|0"_qs,
                         u"100|Trip to Zürich|Plan a trip to ZURI[C]H in May|5|0"_qs };
}

void TestConversationSearch::search()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    TestEnv env;
    store(env, library());
    // Comparing whole lists checks the order of the hits as well as their content.
    QCOMPARE(searchAll(env, query), expected);
}

void TestConversationSearch::customTitleIsPreferred()
{
    TestEnv env;
    store(env, library());
    // The custom title has its own key next to the document, which stays as it was with the old
    // title inside.
    env.prefs->setString(u"custom_title_300"_qs, u"Sushi in Tokyo"_qs);
    // Found by the custom title, shown with it; the stored title no longer counts.
    QCOMPARE(searchAll(env, u"sushi"_qs), QStringList { u"300|Sushi in Tokyo|[Sushi] in Tokyo|1|-1"_qs });
    // This character occurs in 300 only in its stored title, so finding nothing shows that the
    // replaced title is not searched.
    QCOMPARE(searchAll(env, u"旅"_qs), QStringList {});
    // The messages are still searched under a custom title, and the hit carries that title.
    QCOMPARE(searchAll(env, u"寿司"_qs), QStringList { u"300|Sushi in Tokyo|[寿司] 🍣 がおすすめです。|1|1"_qs });
    // An empty custom title is no title: the stored one stands.
    env.prefs->setString(u"custom_title_300"_qs, QString());
    QCOMPARE(searchAll(env, u"旅"_qs), QStringList { u"300|東京の旅|東京の[旅]|1|-1"_qs });
}

void TestConversationSearch::documentNotYetWrittenIsSearched()
{
    // A conversation saved a moment ago is held as a document made on demand.
    TestEnv env;
    // Goes through ChatStorage instead of store(), which would put a finished document in the
    // preferences and so miss the case tested here.
    runTask(ChatStorage::saveSession(u"500"_qs, { ChatMessage::user(u"fresh words"_qs) }, u"Fresh"_qs));
    QCOMPARE(searchAll(env, u"WORDS"_qs), QStringList { u"500|Fresh|fresh [words]|1|0"_qs });
}

void TestConversationSearch::unreadableDocumentIsSkipped()
{
    TestEnv env;
    store(env, library());
    // The message is a number, not an object, which makes the whole document unreadable. Its title
    // is intact and contains a c, so a reader that kept what it could would still report 200.
    env.prefs->setString(u"session_200"_qs, u"{\"messages\":[1],\"title\":\"Recipes\"}"_qs);
    // The id "missing" is listed but has no document. Like the unreadable one it must be passed
    // over without ending the search.
    env.prefs->setStringList(u"all_sessions"_qs, { u"100"_qs, u"200"_qs, u"300"_qs, u"400"_qs, u"missing"_qs });
    QCOMPARE(searchAll(env, u"c"_qs),
             (QStringList { u"400|Only a picture|Only a pi[c]ture|1|-1"_qs,
                            u"100|Trip to Zürich|Plan a trip to ZURI[C]H in May|5|0"_qs }));
}

void TestConversationSearch::cancelledSearchGivesNothing()
{
    TestEnv env;
    store(env, library());
    const QList<SearchSource> sources = ConversationSearch::snapshot(*env.prefs);
    int asked = 0;
    // The callback is asked once per conversation and answers false, false, true, so it stops the
    // search with four sources waiting.
    const auto result = ConversationSearch::run(sources, u"c"_qs, [&asked] { return ++asked > 2; });
    // A stopped search gives no value at all, neither an empty list nor the hits found so far, so
    // it can't be mistaken for a search without matches.
    QVERIFY(!result.has_value());
    QCOMPARE(asked, 3); // stopped at the third conversation, not at the end
}

void TestConversationSearch::readsDocuments_data()
{
    // For unreadable rows the title and messages are fillers: readsDocuments() returns before it
    // compares them.
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("messages");
    QTest::addRow("escapes") << QByteArray(R"({"messages":[{"text":"a\"b\\c\/d\n\u00e9\ud83d\ude00"}],"title":"t\""})")
                             << true << u"t\""_qs << QStringList { u"a\"b\\c/d\né😀"_qs };
    // The quote after the two backslashes closes the string. A reader that looked back just one
    // character would take it as escaped and run on into the next member. The title also comes
    // before the messages here, so member order must not matter.
    QTest::addRow("quote after escaped backslash ends the string")
        << QByteArray(R"({"title":"x\\","messages":[]})") << true << u"x\\"_qs << QStringList {};
    // The image value contains an escaped "text" and the member x has a text of its own. Neither
    // may be read: only the text directly in the message counts.
    QTest::addRow("whitespace, other members, nested values")
        << QByteArray(" { \"v\" : [1, -2.5e3, {\"a\":[true,false,null]}] ,\n \"messages\" : [ { \"role\":\"bot\", "
                      "\"image\":\"QUJD\\\"text\\\"\", \"text\" : \"hi\", \"x\":{\"text\":\"no\"} } ], \"title\":\"T\" } ")
        << true << u"T"_qs << QStringList { u"hi"_qs };
    // Such messages still take an entry each, so positions in the list keep matching the positions
    // of the messages.
    QTest::addRow("text that is not a string reads as none")
        << QByteArray(R"({"messages":[{"text":null},{"text":5}],"title":""})") << true << QString()
        << QStringList { QString(), QString() };
    QTest::addRow("not json") << QByteArray("{\"messages\":[") << false << QString() << QStringList {};
    // After the closing brace only whitespace may follow, as in the row with spaces around the
    // document above.
    QTest::addRow("trailing garbage") << QByteArray(R"({"messages":[],"title":"a"} x)") << false << QString() << QStringList {};
    // Both members are required: a document without a title is refused, not read with an empty
    // one.
    QTest::addRow("no title") << QByteArray(R"({"messages":[]})") << false << QString() << QStringList {};
    QTest::addRow("title not a string") << QByteArray(R"({"messages":[],"title":1})") << false << QString() << QStringList {};
    QTest::addRow("messages not an array") << QByteArray(R"({"messages":{},"title":"a"})") << false << QString() << QStringList {};
    QTest::addRow("message not an object") << QByteArray(R"({"messages":["a"],"title":"a"})") << false << QString() << QStringList {};
    QTest::addRow("unterminated string") << QByteArray(R"({"messages":[],"title":"a)") << false << QString() << QStringList {};
    QTest::addRow("bad escape") << QByteArray(R"({"messages":[],"title":"\q"})") << false << QString() << QStringList {};
}

void TestConversationSearch::readsDocuments()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, readable);
    QFETCH(QString, title);
    QFETCH(QStringList, messages);
    // The view borrows the bytes of document, which lives until the end of the test.
    const auto texts = SessionTexts::read(std::string_view(document.constData(), size_t(document.size())));
    QCOMPARE(texts.has_value(), readable);
    if (!readable)
        return;
    QCOMPARE(texts->title, title);
    QCOMPARE(texts->messages, messages);
}

void TestConversationSearch::readsWhatTheConversationReads_data()
{
    QTest::addColumn<QByteArray>("document");
    QFile golden(QStringLiteral(GOLDEN_SESSION));
    // When the file can't be opened this leaves the function before a row is added, and the test
    // counts as failed.
    QVERIFY(golden.open(QIODevice::ReadOnly));
    QTest::addRow("golden document") << golden.readAll().trimmed();
    // The title is passed as an argument to "%s", since addRow() reads its first parameter as a
    // format and a percent sign in a title would be misread.
    for (const Stored &s : library())
        QTest::addRow("%s", qPrintable(s.title)) << QByteArray::fromStdString(SessionDocument::toJson(s.messages, s.title));
}

void TestConversationSearch::readsWhatTheConversationReads()
{
    QFETCH(QByteArray, document);
    // The full document parser serves as the reference: the lighter reader has to give the same
    // title and texts for the same bytes.
    const SessionDocument full = SessionDocument::fromJson(QString::fromUtf8(document));
    const auto texts = SessionTexts::read(std::string_view(document.constData(), size_t(document.size())));
    QVERIFY(texts.has_value());
    QCOMPARE(texts->title, full.title);
    // Checked before the loop, which indexes both lists with the same i. Pictures count here too,
    // so the reader may not drop them.
    QCOMPARE(texts->messages.size(), full.messages.size());
    for (qsizetype i = 0; i < full.messages.size(); ++i)
        QCOMPARE(texts->messages.at(i), full.messages.at(i).textOrEmpty());
}

QTEST_GUILESS_MAIN(TestConversationSearch)
#include "tst_conversation_search.moc"
