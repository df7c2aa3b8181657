// Answer versions: regenerating keeps the answer it replaces as an earlier version of the same
// message; the version shown is the message's own text, so every reader of "text" (copy, share,
// read aloud, find, search, export, and builds that know nothing of versions) sees the one
// chosen last.
#include "doubles/recording_doubles.h"
#include "engine/guidance.h"
#include "engine/reports.h"
#include "engine/weather_news.h"
#include "engine_fixture.h"
#include "model/stored_texts.h"
#include "exchange/conversation_export.h"
#include "model/answer_versions.h"
#include "raw_reply_server.h"
#include "run_task.h"
#include "screens/chat/answer_announcer.h"
#include "screens/chat/chat_screen_state.h"
#include "screens/chat/streaming_answer.h"
#include "screens/chat/find_in_conversation_state.h"
#include "screens/chat/message_actions.h"
#include "search/conversation_search.h"
#include "storage/chat_storage.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace Engine;
using nlohmann::ordered_json;

namespace {
const QByteArray kChatPath = "/openai/v1/chat/completions";
// The message a failed request leaves in the conversation, as it is stored. It has no view mode,
// unlike an answer.
const QByteArray kFailed = R"({"role":"bot","text":"An error occurred. Please try again later."})";

QByteArray goldenPath(const char *name)
{
    // GOLDEN_DIR is a string literal from the build, so the files are found whatever the working
    // directory is.
    return QByteArray(GOLDEN_DIR) + '/' + name;
}

QByteArray readGolden(const char *name)
{
    QFile f(QString::fromLatin1(goldenPath(name)));
    // qFatal ends the whole run: without the file, a comparison would only report a confusing
    // difference against empty bytes.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing golden file %s", name);
    return f.readAll();
}

QByteArray engineGolden(const char *name)
{
    // The engine tests' golden files are reached by a path relative to this suite's own folder.
    QFile f(QStringLiteral(GOLDEN_DIR "/../../engine/golden/") + QString::fromLatin1(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing golden file %s", name);
    return f.readAll();
}

// The chat request as designed: the question alone, never an earlier answer or version.
QByteArray expectedBody(const QByteArray &question, const QString &session)
{
    // Joined as text and not built with a JSON library, because requests are compared byte for
    // byte, member order included. The question goes in unescaped, so it must hold no quotes or
    // backslashes, and tools.json goes in exactly as it is on disk.
    return R"({"model":"gemini-2.0-flash","messages":[{"role":"user","content":[{"type":"text","text":")" + question
        + R"("}]}],"tools":)" + engineGolden("tools.json") + R"(,"tool_choice":"auto","chatsession":")"
        + session.toUtf8() + R"("})";
}

void send(ChatScreenState &state, const QString &text)
{
    state.composer()->setText(text);
    state.startSendMessage();
    // Runs the event loop until the reply has landed. On a timeout the failure is recorded and
    // only this helper returns, so the test carries on with its next line.
    QTRY_VERIFY(!state.isLoading());
}

void regenerate(ChatScreenState &state)
{
    // The task can end before the answer has arrived, so the loading state is awaited as well.
    // Tests that must act in between call the two parts themselves.
    runTask(state.regenerate());
    QTRY_VERIFY(!state.isLoading());
}

QByteArray textAnswer(const char *text)
{
    // contentMessage() takes a JSON value, so dump() supplies the quotes and the escapes.
    return chatAnswer(contentMessage(QByteArray::fromStdString(nlohmann::json(text).dump())));
}

TestServer::Response answer(const char *text)
{
    return TestServer::json(textAnswer(text));
}

QByteArray recordJson(const ChatMessage &m)
{
    // The JSON type keeps members in insertion order, so comparing these bytes also checks the
    // order in which a message writes them.
    return QByteArray::fromStdString(m.toJson().dump());
}

ChatMessage record(const QByteArray &json)
{
    return ChatMessage::fromJson(ordered_json::parse(json.toStdString()));
}

// The members of a preference file, parsed (the store writes one compact object).
ordered_json storeMembers(const QByteArray &bytes)
{
    return ordered_json::parse(bytes.toStdString());
}

QString firstSessionOf(const ordered_json &store)
{
    // The list of sessions holds ids, and the first entry is taken as it is: the store must have
    // at least one session.
    return QString::fromStdString(store["qm.pref.all_sessions"][0].get<std::string>());
}

// An event stream that writes `text` a few characters at a time.
RawReplyServer::Script streamOf(const QString &text, bool cutBeforeEnd)
{
    RawReplyServer::Script script;
    script.steps = { { 0, RawReplyServer::head(200, { { "Content-Type", "text/event-stream" },
                                                      { "Connection", "close" } }) } };
    // Both arguments are raw JSON, which is why a finish reason is passed with its own quotes and
    // its absence as null. The blank line at the end closes the event.
    const auto event = [](const QByteArray &delta, const QByteArray &finish) {
        return "data: {\"id\":\"c\",\"object\":\"chat.completion.chunk\",\"choices\":[{\"index\":0,\"delta\":" + delta
            + ",\"finish_reason\":" + finish + "}]}\n\n";
    };
    // "Partial text" goes out as "Part", "ial " and "text", so an answer is always made of several
    // chunks unless it has four characters or fewer.
    for (qsizetype at = 0; at < text.size(); at += 4) {
        const std::string piece = nlohmann::json(text.mid(at, 4).toStdString()).dump();
        script.steps << RawReplyServer::Step { 5, event("{\"content\":" + QByteArray::fromStdString(piece) + "}", "null") };
    }
    // A cut stream ends after its last piece of text: no finish reason and no closing marker, just
    // the end of the connection.
    if (!cutBeforeEnd)
        script.steps << RawReplyServer::Step { 5, event("{}", "\"stop\"") + "data: [DONE]\n\n" };
    return script;
}
// Answers a tool makes: the news (a progress line, then the report), a picture, the guide, an
// article (its request line, a record of the user's, then the article), a tool the client lacks.
const QByteArray kNewsPath = "/v2/everything";
const QByteArray kImagePath = "/openai/dall-e";
const QByteArray kArticlePath = "/openai/v1/chat/completionsarticle";
// A valid reply with no articles: the news tool still makes a report from it, and always the same
// one.
const QByteArray kNewsReply = R"({"status":"ok","totalResults":0,"articles":[]})";
const QByteArray kPicture = "iVBORw0KGgo=";

QByteArray toolAnswer(const QByteArray &name, const QByteArray &arguments)
{
    // The arguments are the JSON text of the tool's parameters, "{}" for a tool that takes none.
    return chatAnswer(toolMessage({ toolCall(name, arguments) }));
}

ChatMessage newsProgress()
{
    // Must match the tool calls in this file: they ask for the topic "space" and name no language,
    // for which "en" is expected.
    return NewsGenerator::progressMessage(QStringLiteral("space"), QStringLiteral("en"));
}

ChatMessage newsReport()
{
    // Made with the same formatter as the answer under test, so these tests check where the report
    // lands and not how it is worded.
    return ChatMessage::markdown(Reports::news(ordered_json::parse(kNewsReply.toStdString())));
}

// One version as a member entry holds it: the content of its last message, the whole records
// of the messages before it.
ordered_json entry(const ChatMessage &last, const ChatMessages &before = {})
{
    ordered_json e = last.toJson();
    // The role is left out, since a version always belongs to a bot message. For the answer
    // "Plain" what remains is its text and view mode.
    e.erase("role");
    if (!before.isEmpty()) {
        // These messages keep their role, because one of them can be the user's: an article's
        // request line.
        ordered_json records = ordered_json::array();
        for (const ChatMessage &m : before)
            records.push_back(m.toJson());
        e["before"] = std::move(records);
    }
    return e;
}

ordered_json withVersions(const ChatMessage &shown, int place, const QList<ordered_json> &others, int shownBefore = 0)
{
    // Builds the record of a message with versions. "shown" is the place of the shown one among
    // all versions and "others" lists the rest in order without it. With place 1 and one other,
    // the answer is the second of two.
    ordered_json record = shown.toJson();
    ordered_json member = ordered_json::object();
    member["shown"] = place;
    member["others"] = ordered_json::array();
    for (const ordered_json &other : others)
        member["others"].push_back(other);
    // Counts the messages directly above that belong to the shown version. For an answer of a
    // single message the member is left out, not written as 0.
    if (shownBefore > 0)
        member["shownBefore"] = shownBefore;
    // Goes last in the record, behind the text and the view mode.
    record["versions"] = std::move(member);
    return record;
}

QByteArray listOf(const QList<ordered_json> &records)
{
    ordered_json list = ordered_json::array();
    // Each expected conversation opens with the question that the tool tests send.
    list.push_back(ChatMessage::user(QStringLiteral("Question")).toJson());
    for (const ordered_json &r : records)
        list.push_back(r);
    return QByteArray::fromStdString(list.dump());
}

QByteArray storedList(const QString &sessionId)
{
    // Reads through the storage layer and not from the screen's state, so it shows what a later
    // start would find.
    ordered_json stored = ordered_json::array();
    for (const ChatMessage &m : runTask(ChatStorage::loadSession(sessionId)))
        stored.push_back(m.toJson());
    return QByteArray::fromStdString(stored.dump());
}
} // namespace

class TestAnswerVersions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // The recorders replace the speech, clipboard and share services of the whole process for
        // the length of one test or data row.
        TextToSpeech::setInstance(&tts);
        Clipboard::setInstance(&clipboard);
        ShareService::setInstance(&share);
    }
    void cleanup()
    {
        TextToSpeech::setInstance(nullptr);
        Clipboard::setInstance(nullptr);
        ShareService::setInstance(nullptr);
        // The recorders are members and live on, so what they noted must not leak into the next
        // row.
        tts.calls.clear();
        clipboard.texts.clear();
        share.shared.clear();
        // The network manager is shared by all tests; without this, kept-alive connections to a
        // server that is gone would stay in its cache.
        Http::manager()->clearConnectionCache();
    }
    void versionsOfOneMessage_data();
    void versionsOfOneMessage();
    void versionsOfSeveralMessages_data();
    void versionsOfSeveralMessages();
    void regenerateKeepsEveryVersion();
    void shownVersionIsWhatEveryReaderUses_data();
    void shownVersionIsWhatEveryReaderUses();
    void failedRegenerateLeavesTheAnswer();
    void streamedRegenerateLandsAsVersion_data();
    void streamedRegenerateLandsAsVersion();
    void answerForAnotherSessionLandsInItsStore();
    void newVersionIsAnnouncedSwitchingIsNot();
    void toolAnswersAreVersions_data();
    void toolAnswersAreVersions();
    void toolVersionsInAnotherSession();
    void toolRegenerateWithoutAnswerLeavesTheAnswer_data();
    void toolRegenerateWithoutAnswerLeavesTheAnswer();
    void previousReleaseStoreOpensAndKeepsWhatItDoesNotOwn();
    void storeWithVersionsAsThePreviousReleaseReadsIt();
    void storeWithToolVersionsAsThePreviousReleaseReadsIt();
    void writeGoldenStores();
    void writeGoldenToolStore();

private:
    RecordingTts tts;
    RecordingClipboard clipboard;
    RecordingShare share;
};

void TestAnswerVersions::versionsOfOneMessage_data()
{
    // "before" and "after" are whole stored records and are compared as bytes, so the order of
    // members in the literals below counts.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("action");     // "add", "show" or "drop"
    QTest::addColumn<QByteArray>("argument"); // the answer added, or the version shown
    QTest::addColumn<bool>("done");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("shown");

    const QByteArray one = R"({"role":"bot","text":"One","viewMode":"markdown"})";
    const QByteArray two = R"({"role":"bot","text":"Two","viewMode":"markdown"})";
    const QByteArray three = R"({"role":"bot","text":"Three","viewMode":"markdown"})";
    const QByteArray threeOfThree
        = R"({"role":"bot","text":"Three","viewMode":"markdown","versions":{"shown":2,"others":[{"text":"One","viewMode":"markdown"},{"text":"Two","viewMode":"raw"}]}})";

    // The old answer moves into "others" and the new one takes over the message, at place 1 of
    // two.
    QTest::addRow("an answer regenerated once") << one << "add" << two << true
        << QByteArray(R"({"role":"bot","text":"Two","viewMode":"markdown","versions":{"shown":1,"others":[{"text":"One","viewMode":"markdown"}]}})") << 2 << 1;
    // One was shown at place 0, so it goes back in front of Two, and Three takes place 2. The
    // result is the same as if Two or One had been shown when Three came.
    QTest::addRow("a new version goes last, whichever is shown")
        << QByteArray(R"({"role":"bot","text":"One","viewMode":"markdown","versions":{"shown":0,"others":[{"text":"Two","viewMode":"raw"}]}})")
        << "add" << three << true << threeOfThree << 3 << 2;
    // Three returns to its place at the end of "others" while One leaves the front. The order of
    // versions never changes, only which one is left out of the list.
    QTest::addRow("showing the first") << threeOfThree << "show" << QByteArray("0") << true
        << QByteArray(R"({"role":"bot","text":"One","viewMode":"markdown","versions":{"shown":0,"others":[{"text":"Two","viewMode":"raw"},{"text":"Three","viewMode":"markdown"}]}})") << 3 << 0;
    // The view mode belongs to the version: Two was switched to raw earlier and comes back raw.
    QTest::addRow("showing the middle one brings its own view mode") << threeOfThree << "show" << QByteArray("1") << true
        << QByteArray(R"({"role":"bot","text":"Two","viewMode":"raw","versions":{"shown":1,"others":[{"text":"One","viewMode":"markdown"},{"text":"Three","viewMode":"markdown"}]}})") << 3 << 1;
    // Counts as done although nothing changes.
    QTest::addRow("showing the one shown") << threeOfThree << "show" << QByteArray("2") << true << threeOfThree << 3 << 2;
    // With three versions the places are 0 to 2. A place outside is refused, and the message keeps
    // its bytes.
    QTest::addRow("no version past the last") << threeOfThree << "show" << QByteArray("3") << false << threeOfThree << 3 << 2;
    QTest::addRow("no version before the first") << threeOfThree << "show" << QByteArray("-1") << false << threeOfThree << 3 << 2;
    // "ended" describes the one answer that was stopped, so it moves into the entry with that
    // answer and does not mark the new one.
    QTest::addRow("a stopped answer keeps its mark in its version")
        << QByteArray(R"({"role":"bot","text":"Par","viewMode":"markdown","ended":"stopped"})") << "add" << two << true
        << QByteArray(R"({"role":"bot","text":"Two","viewMode":"markdown","versions":{"shown":1,"others":[{"text":"Par","viewMode":"markdown","ended":"stopped"}]}})") << 2 << 1;
    // Here "ended" stands behind "versions", while a streamed answer that is cut off has it in
    // front. As bytes are compared, the difference matters to the expected text.
    QTest::addRow("the mark comes back with its version")
        << QByteArray(R"({"role":"bot","text":"Two","viewMode":"markdown","versions":{"shown":1,"others":[{"text":"Par","viewMode":"markdown","ended":"stopped"}]}})")
        << "show" << QByteArray("0") << true
        << QByteArray(R"({"role":"bot","text":"Par","viewMode":"markdown","versions":{"shown":0,"others":[{"text":"Two","viewMode":"markdown"}]},"ended":"stopped"})") << 2 << 0;
    // The entry of a picture has an image and neither text nor view mode, and the message must
    // lose its image when the text answer takes over.
    QTest::addRow("a picture answer") << QByteArray(R"({"role":"bot","image":"iVBORw0KGgo="})") << "add" << two << true
        << QByteArray(R"({"role":"bot","text":"Two","viewMode":"markdown","versions":{"shown":1,"others":[{"image":"iVBORw0KGgo="}]}})") << 2 << 1;
    // A null text is not the same as a missing one: the entry keeps the member with its null.
    QTest::addRow("a text without a value") << QByteArray(R"({"role":"bot","text":null})") << "add" << two << true
        << QByteArray(R"({"role":"bot","text":"Two","viewMode":"markdown","versions":{"shown":1,"others":[{"text":null}]}})") << 2 << 1;
    // A member this build does not know describes the message, not one answer, so it stays outside
    // the entry and remains whichever version is shown.
    QTest::addRow("members of other builds stay with the message")
        << QByteArray(R"({"role":"bot","text":"One","pinnedBy":"x"})") << "add" << two << true
        << QByteArray(R"({"role":"bot","text":"Two","viewMode":"markdown","pinnedBy":"x","versions":{"shown":1,"others":[{"text":"One"}]}})") << 2 << 1;
    // The dropped version is gone for good. Three was at place 2, so the place before it, 1, is
    // shown, with the raw view mode of Two.
    QTest::addRow("dropping the last shows the one before") << threeOfThree << "drop" << QByteArray() << true
        << QByteArray(R"({"role":"bot","text":"Two","viewMode":"raw","versions":{"shown":1,"others":[{"text":"One","viewMode":"markdown"}]}})") << 2 << 1;
    // There is nothing before place 0, so the version that followed moves up into it.
    QTest::addRow("dropping the first shows the next")
        << QByteArray(R"({"role":"bot","text":"One","viewMode":"markdown","versions":{"shown":0,"others":[{"text":"Two","viewMode":"raw"},{"text":"Three","viewMode":"markdown"}]}})")
        << "drop" << QByteArray() << true
        << QByteArray(R"({"role":"bot","text":"Two","viewMode":"raw","versions":{"shown":0,"others":[{"text":"Three","viewMode":"markdown"}]}})") << 2 << 0;
    // The result equals the record of an answer that was never regenerated, byte for byte.
    QTest::addRow("down to one version, the member goes")
        << QByteArray(R"({"role":"bot","text":"Two","viewMode":"markdown","versions":{"shown":1,"others":[{"text":"One","viewMode":"markdown"}]}})")
        << "drop" << QByteArray() << true << one << 1 << 0;
    // Dropping it would leave a message without content, so the call is refused.
    QTest::addRow("the only version is not dropped") << one << "drop" << QByteArray() << false << one << 1 << 0;
    // Versions of several messages need the conversation: a message alone leaves them as they are.
    const QByteArray twoShown
        = R"({"role":"bot","text":"Report","versions":{"shown":0,"others":[{"text":"One"}],"shownBefore":1}})";
    // "shownBefore" says that a message above belongs to this version, and a single record cannot
    // move it. Counting still works, which is why 2 and 0 are expected next to the refusal.
    QTest::addRow("alone, a version of two messages takes none") << twoShown << "add" << two << false << twoShown << 2 << 0;
    QTest::addRow("alone, a version of two messages is not left") << twoShown << "show" << QByteArray("1") << false << twoShown << 2 << 0;
    // The mirror case: the shown version is one message, but the other one has a message in
    // "before" that would need a row of its own.
    const QByteArray twoOther
        = R"({"role":"bot","text":"One","versions":{"shown":1,"others":[{"text":"Report","before":[{"role":"bot","text":"Getting it"}]}]}})";
    QTest::addRow("alone, a version of two messages is not shown") << twoOther << "show" << QByteArray("0") << false << twoOther << 2 << 1;
    QTest::addRow("alone, a version of two messages is not brought back") << twoOther << "drop" << QByteArray() << false << twoOther << 2 << 1;
    // A member of that name this build cannot read is someone else's: left exactly as it is.
    const QList<QByteArray> unreadable = {
        R"("x")", R"({"shown":1})", R"({"others":[{"text":"a"}]})", R"({"shown":-1,"others":[{"text":"a"}]})",
        R"({"shown":2,"others":[{"text":"a"}]})", R"({"shown":0.5,"others":[{"text":"a"}]})",
        R"({"shown":0,"others":[]})", R"({"shown":0,"others":["a"]})", R"({"shown":0,"others":{"text":"a"}})",
        R"({"shown":0,"others":[{"text":"a"}],"shownBefore":-1})", R"({"shown":0,"others":[{"text":"a"}],"shownBefore":"1"})",
        R"({"shown":0,"others":[{"text":"a"}],"shownBefore":0.5})", R"({"shown":0,"others":[{"text":"a","before":"x"}]})",
        R"({"shown":0,"others":[{"text":"a","before":["x"]}]})", R"({"shown":0,"others":[{"text":"a","before":{"role":"bot"}}]})",
    };
    // Three rows for each malformed member. All must be refused with the record unchanged, and it
    // counts as one version at place 0, as if the member were not there.
    for (const QByteArray &member : unreadable) {
        const QByteArray before = R"({"role":"bot","text":"One","versions":)" + member + "}";
        // Adding is refused too, since a new version would have to overwrite a member that is not
        // understood.
        QTest::addRow("unreadable %s: add", member.constData()) << before << "add" << two << false << before << 1 << 0;
        QTest::addRow("unreadable %s: show", member.constData()) << before << "show" << QByteArray("1") << false << before << 1 << 0;
        QTest::addRow("unreadable %s: drop", member.constData()) << before << "drop" << QByteArray() << false << before << 1 << 0;
    }
}

void TestAnswerVersions::versionsOfOneMessage()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, action);
    QFETCH(QByteArray, argument);
    QFETCH(bool, done);
    QFETCH(QByteArray, after);
    QFETCH(int, count);
    QFETCH(int, shown);

    // Starts from the parsed record, so each row also covers reading the stored form.
    ChatMessage message = record(before);
    bool result = false;
    if (action == QLatin1String("add"))
        result = AnswerVersions::add(message, record(argument));
    else if (action == QLatin1String("show"))
        result = AnswerVersions::show(message, argument.toInt());
    else
        result = AnswerVersions::dropShown(message);
    QCOMPARE(result, done);
    // Compared also after a refusal, where "after" is the same text as "before": a refused call
    // must not leave a half-made change.
    QCOMPARE(recordJson(message), after);
    QCOMPARE(AnswerVersions::count(message), count);
    QCOMPARE(AnswerVersions::shown(message), shown);
    // Stored and read again, the message is the same.
    QCOMPARE(recordJson(record(recordJson(message))), after);
}

void TestAnswerVersions::versionsOfSeveralMessages_data()
{
    QTest::addColumn<QByteArray>("before"); // the conversation
    QTest::addColumn<QString>("action");    // "add", "show" or "drop"
    // Only "add" uses this column. "show" and "drop" work out from "shownBefore" where the answer
    // begins, and their rows have 0 here.
    QTest::addColumn<int>("first");         // add: the answer's first row
    QTest::addColumn<int>("row");           // the answer's last row
    QTest::addColumn<QByteArray>("argument"); // add: the new answer's messages; show: the version
    QTest::addColumn<int>("landed");        // the answer's last row after it, -1: nothing changed
    QTest::addColumn<QByteArray>("after");

    // The parts the rows are put together from: p and r form one answer of two messages, a is an
    // answer of one.
    const QByteArray q = R"({"role":"user","text":"Q"})";
    const QByteArray a = R"({"role":"bot","text":"A","viewMode":"markdown"})";
    const QByteArray p = R"({"role":"bot","text":"Getting it"})";
    const QByteArray r = R"({"role":"bot","text":"Report","viewMode":"markdown"})";
    const QByteArray line = R"({"role":"user","text":"Generate an article on tea with keywords: green"})";
    // Two records without brackets around them, so that list() can put both in as one item.
    const QByteArray later = R"({"role":"user","text":"Q2"},{"role":"bot","text":"B"})";
    const QByteArray reportShown
        = R"({"role":"bot","text":"Report","viewMode":"markdown","versions":{"shown":1,"others":[{"text":"A","viewMode":"markdown"}],"shownBefore":1}})";
    const QByteArray aShown
        = R"({"role":"bot","text":"A","viewMode":"markdown","versions":{"shown":1,"others":[{"text":"Report","viewMode":"markdown","before":[{"role":"bot","text":"Getting it"}]}]}})";
    const QByteArray reportFirst
        = R"({"role":"bot","text":"Report","viewMode":"markdown","versions":{"shown":0,"others":[{"text":"A","viewMode":"markdown"}],"shownBefore":1}})";
    // Joins the records into an array. An empty list gives "[]", a conversation or an answer
    // without messages.
    const auto list = [](std::initializer_list<QByteArray> records) {
        QByteArrayList l(records);
        return '[' + l.join(',') + ']';
    };

    // Row 1 becomes rows 1 and 2. The versions always sit on the last message of an answer, so it
    // lands on row 2.
    QTest::addRow("one message, then two") << list({ q, a }) << "add" << 1 << 1 << list({ p, r }) << 2
                                           << list({ q, p, reportShown });
    // Rows 1 and 2 shrink to one. The line "Getting it" moves from its row into the "before" of
    // the report's entry, so nothing of the old answer is lost.
    QTest::addRow("two messages, then one") << list({ q, p, r }) << "add" << 1 << 2 << list({ a }) << 1
                                            << list({ q, aShown });
    // Which messages form the answer is decided by "first", not by role, so the user's line goes
    // into "before" with its role kept.
    QTest::addRow("a request line of the user's is the answer's too")
        << list({ q, line, r }) << "add" << 1 << 2 << list({ a }) << 1
        << list({ q, R"({"role":"bot","text":"A","viewMode":"markdown","versions":{"shown":1,"others":[{"text":"Report","viewMode":"markdown","before":[{"role":"user","text":"Generate an article on tea with keywords: green"}]}]}})" });
    // The number of rows stays the same, yet the old line is stored in "before" and the new one
    // counted by "shownBefore", although both read alike.
    QTest::addRow("two messages, then two") << list({ q, p, r }) << "add" << 1 << 2 << list({ p, a }) << 2
        << list({ q, p, R"({"role":"bot","text":"A","viewMode":"markdown","versions":{"shown":1,"others":[{"text":"Report","viewMode":"markdown","before":[{"role":"bot","text":"Getting it"}]}],"shownBefore":1}})" });
    // The message in "before" gets its row back, which pushes the answer from row 1 to row 2.
    QTest::addRow("showing a version of two messages") << list({ q, aShown }) << "show" << 0 << 1 << QByteArray("0") << 2
                                                       << list({ q, p, reportFirst });
    // "shownBefore" is 1, so the message above leaves together with the report, and the later
    // question and answer move up by one.
    QTest::addRow("showing one message in place of two, the rows after it stay")
        << list({ q, p, reportFirst, later }) << "show" << 0 << 2 << QByteArray("1") << 1
        << list({ q, R"({"role":"bot","text":"A","viewMode":"markdown","versions":{"shown":1,"others":[{"text":"Report","viewMode":"markdown","before":[{"role":"bot","text":"Getting it"}]}]}})", later });
    const QByteArray pictureAfter = R"({"role":"user","text":"Q2"},{"role":"bot","image":"iVBORw0KGgo="})";
    // The second half of the test checks that the list model moves the picture's image key along
    // with its row.
    QTest::addRow("a picture below moves up with its row")
        << list({ q, p, reportFirst, pictureAfter }) << "show" << 0 << 2 << QByteArray("1") << 1
        << list({ q, R"({"role":"bot","text":"A","viewMode":"markdown","versions":{"shown":1,"others":[{"text":"Report","viewMode":"markdown","before":[{"role":"bot","text":"Getting it"}]}]}})", pictureAfter });
    // The picture was inside a version and had no row. Once shown it needs an image key of its
    // own, next to the equal picture further down.
    QTest::addRow("a picture version comes back with a key")
        << list({ q, R"({"role":"bot","text":"A","versions":{"shown":1,"others":[{"image":"iVBORw0KGgo=","before":[{"role":"bot","text":"Getting it"}]}]}})", pictureAfter })
        << "show" << 0 << 1 << QByteArray("0") << 2
        << list({ q, p, R"({"role":"bot","image":"iVBORw0KGgo=","versions":{"shown":0,"others":[{"text":"A"}],"shownBefore":1}})", pictureAfter });
    // Two steps at once: the report's line gets its row back, and with one version left the
    // "versions" member disappears.
    QTest::addRow("dropping a version brings back one of two messages")
        << list({ q, aShown }) << "drop" << 0 << 1 << QByteArray() << 2 << list({ q, p, r });
    // The report and its line are both removed, so the plain answer lands on row 1.
    QTest::addRow("dropping a version of two messages takes both")
        << list({ q, p, R"({"role":"bot","text":"Report","versions":{"shown":0,"others":[{"text":"A"}],"shownBefore":1}})" })
        << "drop" << 0 << 2 << QByteArray() << 1 << list({ q, R"({"role":"bot","text":"A"})" });
    // More messages counted above it than there are: someone else's member, left as it is.
    const QByteArray tooMany
        = list({ R"({"role":"bot","text":"Report","versions":{"shown":0,"others":[{"text":"A"}],"shownBefore":3}})" });
    // The member claims three messages above row 0. Taking it at its word would reach before the
    // start of the list, so the call answers -1 and leaves the conversation as it is.
    QTest::addRow("more messages counted than there are: show") << tooMany << "show" << 0 << 0 << QByteArray("1") << -1 << tooMany;
    QTest::addRow("more messages counted than there are: drop") << tooMany << "drop" << 0 << 0 << QByteArray() << -1 << tooMany;
    // The conversation has one message, so row 1 does not exist.
    QTest::addRow("no answer to add to") << list({ q }) << "add" << 1 << 1 << list({ a }) << -1 << list({ q });
    // An empty answer must not remove the one that is there.
    QTest::addRow("nothing to add") << list({ q, a }) << "add" << 1 << 1 << list({}) << -1 << list({ q, a });
}

void TestAnswerVersions::versionsOfSeveralMessages()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, action);
    QFETCH(int, first);
    QFETCH(int, row);
    QFETCH(QByteArray, argument);
    QFETCH(int, landed);
    QFETCH(QByteArray, after);

    const auto messagesOf = [](const QByteArray &json) {
        ChatMessages messages;
        for (const ordered_json &r : ordered_json::parse(json.toStdString()))
            messages.append(ChatMessage::fromJson(r));
        return messages;
    };
    const auto jsonOf = [](const ChatMessages &messages) {
        ordered_json list = ordered_json::array();
        for (const ChatMessage &m : messages)
            list.push_back(m.toJson());
        return QByteArray::fromStdString(list.dump());
    };
    // First the plain functions on a list of messages; the same row then runs through the list
    // model below.
    ChatMessages messages = messagesOf(before);
    int result = -1;
    if (action == QLatin1String("add"))
        result = AnswerVersions::addIn(messages, first, row, messagesOf(argument));
    else if (action == QLatin1String("show"))
        result = AnswerVersions::showIn(messages, row, argument.toInt());
    else
        result = AnswerVersions::dropShownIn(messages, row);
    // The returned row is where the answer ends now, which callers need because its number of
    // messages may have changed.
    QCOMPARE(result, landed);
    QCOMPARE(jsonOf(messages), after);

    // The list model does the same, row for row, and keeps each picture with its row.
    MessageListModel model;
    // Versions of different lengths insert and remove rows, and the tester checks that the model
    // announces each of these changes correctly.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.reset(messagesOf(before));
    bool done = false;
    // addVersion() gives a row, the other two a bool, so all three are reduced to whether anything
    // was done.
    if (action == QLatin1String("add"))
        done = model.addVersion(first, row, messagesOf(argument)) >= 0;
    else if (action == QLatin1String("show"))
        done = model.showVersion(row, argument.toInt());
    else
        done = model.dropShownVersion(row);
    QCOMPARE(done, landed >= 0);
    QCOMPARE(jsonOf(model.list()), after);
    QSet<QString> keys;
    for (int i = 0; i < model.rowCount(); ++i) {
        // A row has an image key exactly when it has a picture.
        QCOMPARE(!model.imageKey(i).isEmpty(), model.at(i).hasImage());
        if (model.at(i).hasImage())
            keys.insert(model.imageKey(i));
    }
    // A set drops duplicates, so equal numbers mean that no two pictures share a key, even when
    // their bytes are the same.
    QCOMPARE(keys.size(), int(std::count_if(model.list().cbegin(), model.list().cend(),
                                            [](const ChatMessage &m) { return m.hasImage(); })));
}

void TestAnswerVersions::regenerateKeepsEveryVersion()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    // One reply for each request in order: the send and three regenerates.
    server.onSequence("POST", kChatPath, { answer("One"), answer("Two"), answer("Three"), answer("Four") });
    ChatScreenState state;
    QAbstractItemModelTester tester(state.messages(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Asks through the model's roles, as the view does, and returns the shown place and the number
    // of versions.
    const auto versionOf = [&state](int row) {
        const QModelIndex index = state.messages()->index(row);
        return QPair<int, int>(index.data(MessageListModel::ShownVersionRole).toInt(),
                               index.data(MessageListModel::VersionCountRole).toInt());
    };

    send(state, QStringLiteral("Count"));
    // An answer that was never regenerated is version 0 of 1, not 0 of 0.
    QCOMPARE(versionOf(1), qMakePair(0, 1));
    regenerate(state);
    regenerate(state);
    QCOMPARE(messagesJson(state),
             QByteArray(R"([{"role":"user","text":"Count"},{"role":"bot","text":"Three","viewMode":"markdown","versions":{"shown":2,"others":[{"text":"One","viewMode":"markdown"},{"text":"Two","viewMode":"markdown"}]}}])"));
    // Places count from 0, so 2 of 3 is the newest.
    QCOMPARE(versionOf(1), qMakePair(2, 3));
    QVERIFY(state.canRegenerate(1));

    // Switching is stored at once.
    state.messageActions()->showVersion(1, 0);
    const QByteArray firstShown
        = R"([{"role":"user","text":"Count"},{"role":"bot","text":"One","viewMode":"markdown","versions":{"shown":0,"others":[{"text":"Two","viewMode":"markdown"},{"text":"Three","viewMode":"markdown"}]}}])";
    QCOMPARE(messagesJson(state), firstShown);
    QCOMPARE(versionOf(1), qMakePair(0, 3));
    const QString sessionId = state.conversation()->sessionId();
    env.prefsFileBytes();
    ordered_json stored = ordered_json::array();
    for (const ChatMessage &m : runTask(ChatStorage::loadSession(sessionId)))
        stored.push_back(m.toJson());
    // Read back from the store without any further action: the switch alone must have saved it.
    QCOMPARE(QByteArray::fromStdString(stored.dump()), firstShown);

    // Regenerating while an earlier version is shown adds the newest version last.
    regenerate(state);
    QCOMPARE(messagesJson(state),
             QByteArray(R"([{"role":"user","text":"Count"},{"role":"bot","text":"Four","viewMode":"markdown","versions":{"shown":3,"others":[{"text":"One","viewMode":"markdown"},{"text":"Two","viewMode":"markdown"},{"text":"Three","viewMode":"markdown"}]}}])"));

    // Every request is the question alone, exactly as first sent: no version goes to the service.
    const QList<TestServer::Request> requests = server.requestsTo(kChatPath);
    // One send and three regenerates; switching versions asks the service nothing.
    QCOMPARE(requests.size(), 4);
    for (const TestServer::Request &r : requests)
        QCOMPARE(r.body, expectedBody("Count", sessionId));
}

void TestAnswerVersions::shownVersionIsWhatEveryReaderUses_data()
{
    QTest::addColumn<QString>("reader");
    // The names are compared as text in the test, so a new reader needs its name here and a branch
    // there. "stored text" has no branch of its own and uses the last lines.
    for (const char *reader : { "copy", "share", "read aloud", "find", "search", "export", "stored text" })
        QTest::addRow("%s", reader) << QString::fromLatin1(reader);
}

void TestAnswerVersions::shownVersionIsWhatEveryReaderUses()
{
    QFETCH(QString, reader);
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    server.onSequence("POST", kChatPath, { answer("Alpha answer"), answer("Beta answer") });
    ChatScreenState state;
    send(state, QStringLiteral("Question"));
    regenerate(state);

    // What `reader` takes of message 1, or of the conversation.
    const auto readBack = [&]() -> QString {
        MessageActions *actions = state.messageActions();
        if (reader == QLatin1String("copy")) {
            clipboard.texts.clear();
            actions->copyMessage(1);
            return clipboard.texts.value(0);
        }
        if (reader == QLatin1String("share")) {
            share.shared.clear();
            actions->shareMessage(1);
            // Sharing ends in the recorder some time after the call, hence the wait. On a timeout
            // the result is empty and the comparison fails.
            return QTest::qWaitFor([this] { return !share.shared.isEmpty(); }, 2000) ? share.shared.first().text : QString();
        }
        if (reader == QLatin1String("read aloud")) {
            // Read aloud toggles: the earlier reading is stopped first.
            if (actions->isSpeaking())
                actions->speakMessage(1);
            // Cleared after the earlier reading was stopped, so that only calls of the new reading
            // are looked at.
            tts.calls.clear();
            actions->speakMessage(1);
            (void)QTest::qWaitFor([this] { return tts.calls.join(QLatin1Char(',')).contains(QLatin1String("speak:")); }, 2000);
            for (const QString &call : std::as_const(tts.calls)) {
                // The recorder notes a reading as "speak:" followed by the text; the prefix has
                // six characters.
                if (call.startsWith(QLatin1String("speak:")))
                    return call.mid(6);
            }
            return {};
        }
        if (reader == QLatin1String("find")) {
            FindInConversationState find;
            find.setMessages(state.messages());
            QStringList found;
            // Looks for both versions every time. If a hidden one were found as well, the result
            // would be "Alpha answer|Beta answer" and fail the comparison.
            for (const QString &word : { QStringLiteral("Alpha"), QStringLiteral("Beta") }) {
                find.setQuery(word);
                // A single hit, and in the answer's row: a version must not add hits of its own.
                if (find.count() == 1 && find.currentRow() == 1)
                    found << word + QStringLiteral(" answer");
            }
            return found.join(QLatin1Char('|'));
        }
        if (reader == QLatin1String("search")) {
            env.prefsFileBytes();
            QStringList found;
            for (const QString &word : { QStringLiteral("alpha"), QStringLiteral("beta") }) {
                // Works on a snapshot of the preferences, so it tests what was stored, not what is
                // on screen. The words are in small letters while the answers start with capitals.
                const auto hits = ConversationSearch::run(ConversationSearch::snapshot(*env.prefs), word);
                // The result can be absent, so it is tested before it is used. Message 1 is the
                // answer.
                if (hits && hits->size() == 1 && hits->first().firstMessage == 1)
                    found << hits->first().snippet.text;
            }
            return found.join(QLatin1Char('|'));
        }
        if (reader == QLatin1String("export")) {
            const ConversationExport::Conversation c { state.conversation()->sessionId(), QStringLiteral("Question"),
                                                       state.conversation()->messageList() };
            const QString markdown = ConversationExport::toMarkdown(c, QStringLiteral("chat")).text;
            const QString html = ConversationExport::toHtml(c);
            QStringList found;
            for (const QString &text : { QStringLiteral("Alpha answer"), QStringLiteral("Beta answer") }) {
                // Both formats must contain the text, so a hidden version that leaked into just
                // one of them would not be noticed by this line alone.
                if (markdown.contains(text) && html.contains(text))
                    found << text;
            }
            return found.join(QLatin1Char('|'));
        }
        env.prefsFileBytes();
        return runTask(ChatStorage::loadSession(state.conversation()->sessionId())).value(1).textOrEmpty();
    };

    // Newest, earlier, newest again: the way back shows that no reader keeps the text it saw
    // first.
    QCOMPARE(readBack(), QStringLiteral("Beta answer"));
    state.messageActions()->showVersion(1, 0);
    QCOMPARE(readBack(), QStringLiteral("Alpha answer"));
    state.messageActions()->showVersion(1, 1);
    QCOMPARE(readBack(), QStringLiteral("Beta answer"));
}

void TestAnswerVersions::failedRegenerateLeavesTheAnswer()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    // The first regenerate gets an error page, the second a proper answer.
    server.onSequence("POST", kChatPath,
                      { answer("One"), TestServer::text("<html>Service Unavailable</html>", "text/html", 503), answer("Two") });
    ChatScreenState state;
    send(state, QStringLiteral("Count"));
    regenerate(state);
    // A failure is no version: it follows the answer, which stays as it was.
    QCOMPARE(messagesJson(state),
             R"([{"role":"user","text":"Count"},{"role":"bot","text":"One","viewMode":"markdown"},)" + kFailed + "]");
    // Row 2 is the failure message; trying again starts from there although the answer is in row
    // 1.
    QVERIFY(state.canRegenerate(2));
    regenerate(state);
    // Trying again replaces the failure, and the answer gains its version.
    QCOMPARE(messagesJson(state),
             QByteArray(R"([{"role":"user","text":"Count"},{"role":"bot","text":"Two","viewMode":"markdown","versions":{"shown":1,"others":[{"text":"One","viewMode":"markdown"}]}}])"));
    // Neither the earlier answer nor the failure text may become part of a later request.
    for (const TestServer::Request &r : server.requestsTo(kChatPath))
        QCOMPARE(r.body, expectedBody("Count", state.conversation()->sessionId()));
}

void TestAnswerVersions::streamedRegenerateLandsAsVersion_data()
{
    // Decides whether the second stream, the first regenerate, ends without its closing events.
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QByteArray>("afterRegenerate");
    QTest::addRow("a whole stream") << false
        << QByteArray(R"([{"role":"user","text":"Count"},{"role":"bot","text":"Partial text","viewMode":"markdown","versions":{"shown":1,"others":[{"text":"One","viewMode":"markdown"}]}}])");
    // What arrived stays as a version, marked; the failure follows as a message of its own.
    QTest::addRow("a stream cut short") << true
        << QByteArray(R"([{"role":"user","text":"Count"},{"role":"bot","text":"Partial text","viewMode":"markdown","ended":"cutOff","versions":{"shown":1,"others":[{"text":"One","viewMode":"markdown"}]}},)") + kFailed + "]";
}

void TestAnswerVersions::streamedRegenerateLandsAsVersion()
{
    QFETCH(bool, cut);
    QFETCH(QByteArray, afterRegenerate);
    TestEnv env;
    int asked = 0;
    RawReplyServer server([&asked, cut](const TestServer::Request &) {
        ++asked;
        // The requests are told apart by their number alone: first the send, then the two
        // regenerates. Only the second can be cut.
        if (asked == 1)
            return streamOf(QStringLiteral("One"), false);
        if (asked == 2)
            return streamOf(QStringLiteral("Partial text"), cut);
        return streamOf(QStringLiteral("Three"), false);
    });
    env.settings.baseUrl = QUrl(server.baseUrl());
    env.settings.streamAnswers = QStringLiteral("on");
    env.settings.requestTimeoutSeconds = 2;
    // Made current before the screen state exists, so the server address, the streaming and the
    // timeout apply from its first request.
    Settings::setCurrent(env.settings);
    env.signIn(QString::fromLatin1(kKey));
    ChatScreenState state;
    // Where each live answer is drawn once its text comes: a new answer below the messages
    // (-1), a regenerated one in the place of the answer it becomes a version of.
    QList<int> drawnAt;
    QObject::connect(state.streamingAnswer(), &StreamingAnswer::activeChanged, &state, [&] {
        // The signal comes at the end of a live answer too; only the starts are noted.
        if (state.streamingAnswer()->isActive())
            drawnAt << state.streamingAnswer()->replacesRow();
    });
    send(state, QStringLiteral("Count"));
    QCOMPARE(messagesJson(state), QByteArray(R"([{"role":"user","text":"Count"},{"role":"bot","text":"One","viewMode":"markdown"}])"));
    regenerate(state);
    QCOMPARE(messagesJson(state), afterRegenerate);
    // Once the answer has landed there is no live answer, and the row goes back to -1.
    QCOMPARE(state.streamingAnswer()->replacesRow(), -1);
    regenerate(state);
    // The last entry is 1 in the cut case as well: the failure stands in row 2, but the new answer
    // is drawn in place of the answer above it.
    QCOMPARE(drawnAt, QList<int>({ -1, 1, 1 }));
    // Once more: a cut-off version is replaced like the failure after it; a whole one is kept.
    QCOMPARE(messagesJson(state),
             cut ? QByteArray(R"([{"role":"user","text":"Count"},{"role":"bot","text":"Three","viewMode":"markdown","versions":{"shown":1,"others":[{"text":"One","viewMode":"markdown"}]}}])")
                 : QByteArray(R"([{"role":"user","text":"Count"},{"role":"bot","text":"Three","viewMode":"markdown","versions":{"shown":2,"others":[{"text":"One","viewMode":"markdown"},{"text":"Partial text","viewMode":"markdown"}]}}])"));
    // The streamed request of a regenerate is the send's, byte for byte.
    QCOMPARE(server.requests.size(), 3);
    for (const TestServer::Request &r : std::as_const(server.requests))
        QCOMPARE(r.body, server.requests.first().body);
}

void TestAnswerVersions::answerForAnotherSessionLandsInItsStore()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    TestServer::Response slow = answer("Two");
    // Holds the second reply back long enough to leave the conversation while it is on its way.
    slow.delayMs = 300;
    server.onSequence("POST", kChatPath, { answer("One"), slow });
    ChatScreenState state;
    send(state, QStringLiteral("Count"));
    const QString asked = state.conversation()->sessionId();
    state.regenerateLastAnswer();
    // Wait until the request has really gone out. Leaving earlier would test a regenerate that had
    // not started.
    QTRY_COMPARE(server.requestsTo(kChatPath).size(), 2);
    QTest::qWait(2); // a new session's id is the clock's
    runTask(state.startNewSession());
    QVERIFY(state.conversation()->sessionId() != asked);
    const QByteArray expected
        = R"([{"role":"user","text":"Count"},{"role":"bot","text":"Two","viewMode":"markdown","versions":{"shown":1,"others":[{"text":"One","viewMode":"markdown"}]}}])";
    const auto storedOf = [&env](const QString &id) {
        env.prefsFileBytes();
        ordered_json list = ordered_json::array();
        for (const ChatMessage &m : runTask(ChatStorage::loadSession(id)))
            list.push_back(m.toJson());
        return QByteArray::fromStdString(list.dump());
    };
    // Repeats the read until the late answer has been written, as nothing on the current screen
    // shows when that happens.
    QTRY_COMPARE(storedOf(asked), expected);
    // The answer belongs to the session that was left and must not appear in the new, empty one.
    QCOMPARE(state.messages()->rowCount(), 0);
    runTask(state.loadSession(asked));
    // Coming back, the screen shows the same as the store, with both versions.
    QCOMPARE(messagesJson(state), expected);
}

// A screen reader hears a regenerated answer as it heard the first; stepping through versions is
// the user's own doing and is not announced again.
void TestAnswerVersions::newVersionIsAnnouncedSwitchingIsNot()
{
    MessageListModel messages;
    messages.append(ChatMessage::user(QStringLiteral("Count")));
    messages.append(ChatMessage::markdown(QStringLiteral("One")));
    AnswerAnnouncer announcer;
    announcer.setMessages(&messages);
    // This overload takes a row and a single message, for answers of one message.
    QVERIFY(messages.addVersion(1, ChatMessage::markdown(QStringLiteral("Two"))));
    QCOMPARE(announcer.text(), QStringLiteral("Quillmate: Two"));
    // Created after the announcement of Two, so any signal it counts comes from switching.
    QSignalSpy changes(&announcer, &AnswerAnnouncer::textChanged);
    ChatMessage shown = messages.at(1);
    QVERIFY(AnswerVersions::show(shown, 0));
    // Switching changes a copy and puts it back with replace(), which the announcer must not take
    // for a new answer.
    messages.replace(1, shown);
    QCOMPARE(changes.count(), 0);
    // There is no row 5: the call reports false and must not append the message instead.
    QCOMPARE(messages.addVersion(5, ChatMessage::markdown(QStringLiteral("Nowhere"))), false);
    QCOMPARE(messages.rowCount(), 2);
}

// A store the previous release wrote (golden): this build opens every session as it was stored,
// writes nothing by opening, and a regenerate changes exactly the one answer it regenerates.
void TestAnswerVersions::toolAnswersAreVersions_data()
{
    QTest::addColumn<QByteArray>("first");      // the answer to the question
    QTest::addColumn<QByteArray>("second");     // the regenerated answer
    QTest::addColumn<QByteArray>("regenerated"); // the conversation then
    QTest::addColumn<QByteArray>("firstShown");  // and with the first version shown again
    QTest::addColumn<QString>("firstText");      // a text only the first version shows

    // The messages the answers below should become, built with the same functions and text
    // templates the program stores them with.
    const ChatMessage plain = ChatMessage::markdown(QStringLiteral("Plain"));
    const ChatMessage picture = ChatMessage::picture(kPicture);
    const ChatMessage guide = ChatMessage::markdown(Guidance::text());
    const ChatMessage article = ChatMessage::markdown(QStringLiteral("# Tea"));
    const ChatMessage requestLine = ChatMessage::user(StoredTexts::articleRequest().arg(QStringLiteral("tea"), QStringLiteral("green")));
    const ChatMessage unknown = ChatMessage::bot(StoredTexts::unknownTool().arg(QStringLiteral("_lookup")));
    const QByteArray news = toolAnswer("_generateNews", R"({"topic":"space"})");

    // With the news shown there are two rows below the question, the progress line and the report.
    // With the plain answer shown there is one, and both news messages wait in its entry.
    QTest::addRow("plain, then a tool answer of two messages")
        << textAnswer("Plain") << news
        << listOf({ newsProgress().toJson(), withVersions(newsReport(), 1, { entry(plain) }, 1) })
        << listOf({ withVersions(plain, 0, { entry(newsReport(), { newsProgress() }) }) }) << QStringLiteral("Plain");
    // The same two answers in the opposite order, so the places are swapped: the news is version 0
    // and the plain answer version 1.
    QTest::addRow("a tool answer of two messages, then plain")
        << news << textAnswer("Plain")
        << listOf({ withVersions(plain, 1, { entry(newsReport(), { newsProgress() }) }) })
        << listOf({ newsProgress().toJson(), withVersions(newsReport(), 0, { entry(plain) }, 1) })
        << newsProgress().textOrEmpty();
    // A picture has no text that could be searched for in the export, so the last column is empty
    // and those checks are left out.
    QTest::addRow("a picture, then the guide")
        << toolAnswer("_generateImage", R"({"prompt":"a cat"})") << toolAnswer("_sendGuidance", "{}")
        << listOf({ withVersions(guide, 1, { entry(picture) }) })
        << listOf({ withVersions(picture, 0, { entry(guide) }) }) << QString();
    // A tool the client does not have still gives an answer, a message that names the tool, and it
    // counts as a version like any other.
    QTest::addRow("two messages, then a tool the client lacks")
        << news << toolAnswer("_lookup", "{}")
        << listOf({ withVersions(unknown, 1, { entry(newsReport(), { newsProgress() }) }) })
        << listOf({ newsProgress().toJson(), withVersions(newsReport(), 0, { entry(unknown) }, 1) })
        << newsProgress().textOrEmpty();
    // The article's request line is the user's: the answer's question is still the one before it.
    QTest::addRow("plain, then an article with its request line")
        << textAnswer("Plain") << toolAnswer("_generateArticle", R"({"topic":"tea","keywords":"green"})")
        << listOf({ requestLine.toJson(), withVersions(article, 1, { entry(plain) }, 1) })
        << listOf({ withVersions(plain, 0, { entry(article, { requestLine }) }) }) << QStringLiteral("Plain");
}

void TestAnswerVersions::toolAnswersAreVersions()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QByteArray, regenerated);
    QFETCH(QByteArray, firstShown);
    QFETCH(QString, firstText);
    TestEnv env;
    Server server;
    env.useServer(server);
    env.settings.newsKey = QStringLiteral("b1e2c3d4e5f60718293a4b5c6d7e8f90");
    Settings::setCurrent(env.settings);
    env.signIn(QString::fromLatin1(kKey));
    // The third reply serves the last regenerate, whichever row is running.
    server.onSequence("POST", kChatPath,
                      { TestServer::json(first), TestServer::json(second), answer("Again") });
    // The tools have paths of their own, so the chat path receives only the questions and can be
    // counted at the end.
    server.on("GET", kNewsPath, TestServer::json(kNewsReply));
    server.on("POST", kImagePath, TestServer::json(R"({"status":"success","images":[")" + kPicture + R"("]})"));
    server.on("POST", kArticlePath, TestServer::json(chatAnswer(contentMessage("\"# Tea\""))));
    ChatScreenState state;
    QAbstractItemModelTester tester(state.messages(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QString sessionId = state.conversation()->sessionId();
    const auto exported = [&state, &sessionId] {
        const ConversationExport::Conversation c { sessionId, QStringLiteral("Question"),
                                                   state.conversation()->messageList() };
        return ConversationExport::toMarkdown(c, QStringLiteral("chat")).text;
    };
    // Worked out anew at each use: between versions of one and two messages the answer's last row
    // changes from 1 to 2 and back.
    const auto lastRow = [&state] { return state.messages()->rowCount() - 1; };

    send(state, QStringLiteral("Question"));
    regenerate(state);
    QCOMPARE(messagesJson(state), regenerated);
    env.prefsFileBytes();
    // The store must hold the same records in the same order as the screen.
    QCOMPARE(storedList(sessionId), regenerated);
    QCOMPARE(state.messages()->index(lastRow()).data(MessageListModel::VersionCountRole).toInt(), 2);
    QCOMPARE(state.messages()->index(lastRow()).data(MessageListModel::ShownVersionRole).toInt(), 1);
    QVERIFY(state.canRegenerate(lastRow()));
    // A message of a hidden version must not reach an export, and that includes its progress line.
    if (!firstText.isEmpty())
        QVERIFY(!exported().contains(firstText));

    // Switching brings the first version's messages back in place of the second's, stored at once.
    state.messageActions()->showVersion(lastRow(), 0);
    QCOMPARE(messagesJson(state), firstShown);
    env.prefsFileBytes();
    QCOMPARE(storedList(sessionId), firstShown);
    if (!firstText.isEmpty())
        QVERIFY(exported().contains(firstText));
    // Copy takes the version shown: its stored text, exactly, as "Copy as Markdown" gives it.
    const auto copied = [this, &state, &lastRow] {
        // Cleared on each call, so that value(0) is the copy just made, or empty if nothing was
        // copied.
        clipboard.texts.clear();
        state.messageActions()->copyAsMarkdown(lastRow());
        return clipboard.texts.value(0);
    };
    const ordered_json firstRecords = ordered_json::parse(firstShown.toStdString());
    const ordered_json secondRecords = ordered_json::parse(regenerated.toStdString());
    // back() is the last message of the answer. A picture has no "text", so the expected copy is
    // then empty.
    QCOMPARE(copied(), QString::fromStdString(firstRecords.back().value("text", "")));
    state.messageActions()->showVersion(lastRow(), 1);
    QCOMPARE(messagesJson(state), regenerated);
    QCOMPARE(copied(), QString::fromStdString(secondRecords.back().value("text", "")));

    // Regenerated once more, the new answer is the third version of the same answer, and every
    // request is the question alone.
    regenerate(state);
    // The new answer is a single message, so rows of a longer version before it must be gone:
    // question and answer are left.
    QCOMPARE(state.messages()->rowCount(), 2);
    QCOMPARE(state.messages()->at(1).textOrEmpty(), QStringLiteral("Again"));
    QCOMPARE(state.messages()->index(1).data(MessageListModel::VersionCountRole).toInt(), 3);
    // Version 1 is the second answer, which can have two messages; the number of rows must match
    // the conversation as it was then.
    state.messageActions()->showVersion(1, 1);
    QCOMPARE(state.messages()->rowCount(), ordered_json::parse(regenerated.toStdString()).size());
    const QList<TestServer::Request> requests = server.requestsTo(kChatPath);
    QCOMPARE(requests.size(), 3);
    // Tool answers, their progress lines and the article's request line must not be sent along as
    // history.
    for (const TestServer::Request &r : requests)
        QCOMPARE(r.body, expectedBody("Question", sessionId));
}

// A tool answer for a conversation left while it ran lands in that conversation's store, as a
// version of its answer.
void TestAnswerVersions::toolVersionsInAnotherSession()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.settings.newsKey = QStringLiteral("b1e2c3d4e5f60718293a4b5c6d7e8f90");
    Settings::setCurrent(env.settings);
    env.signIn(QString::fromLatin1(kKey));
    server.onSequence("POST", kChatPath, { answer("Plain"), TestServer::json(toolAnswer("_generateNews", R"({"topic":"space"})")) });
    TestServer::Response slowNews = TestServer::json(kNewsReply);
    // The chat reply comes at once and only the news is slow, so the conversation is left while
    // the tool is running.
    slowNews.delayMs = 300;
    server.on("GET", kNewsPath, slowNews);
    ChatScreenState state;
    send(state, QStringLiteral("Question"));
    const QString asked = state.conversation()->sessionId();
    // The helper regenerate() would wait for the end of the answer; here the test has to go on in
    // the middle of it.
    runTask(state.regenerate());
    QTRY_COMPARE(server.requestsTo(kNewsPath).size(), 1);
    runTask(state.startNewSession());
    // Asks about the session that was left. The screen already shows another one, so its own
    // loading state would say nothing.
    QTRY_VERIFY(!state.isBusy(asked));
    QTRY_COMPARE(storedList(asked),
                 listOf({ newsProgress().toJson(),
                          withVersions(newsReport(), 1, { entry(ChatMessage::markdown(QStringLiteral("Plain"))) }, 1) }));
    // Neither the progress line nor the report may show up in the session now on screen.
    QCOMPARE(messagesJson(state), QByteArray("[]"));
}

void TestAnswerVersions::toolRegenerateWithoutAnswerLeavesTheAnswer_data()
{
    QTest::addColumn<int>("newsStatus");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QString>("notice");
    // Its progress line alone is no answer: the notice says why, and the answer stays as it was.
    QTest::addRow("the news service fails") << 500 << false << QStringLiteral("Failed to fetch news: 500");
    // Stopping is the user's own doing, so no notice is expected.
    QTest::addRow("stopped while the news is on its way") << 200 << true << QString();
}

void TestAnswerVersions::toolRegenerateWithoutAnswerLeavesTheAnswer()
{
    QFETCH(int, newsStatus);
    QFETCH(bool, stop);
    QFETCH(QString, notice);
    TestEnv env;
    Server server;
    env.useServer(server);
    env.settings.newsKey = QStringLiteral("b1e2c3d4e5f60718293a4b5c6d7e8f90");
    Settings::setCurrent(env.settings);
    env.signIn(QString::fromLatin1(kKey));
    server.onSequence("POST", kChatPath, { answer("Plain"), TestServer::json(toolAnswer("_generateNews", R"({"topic":"space"})")) });
    // The body is the same in both rows; the status decides whether the tool fails.
    TestServer::Response news = TestServer::json(kNewsReply, newsStatus);
    // The delay keeps the reply away until stop() has been called.
    if (stop)
        news.delayMs = 3000;
    server.on("GET", kNewsPath, news);
    ChatScreenState state;
    QSignalSpy notices(&state, &ChatScreenState::noticeRequested);
    send(state, QStringLiteral("Question"));
    // Taken after the first answer has landed: the state that everything must return to.
    const QByteArray before = messagesJson(state);
    runTask(state.regenerate());
    QTRY_COMPARE(server.requestsTo(kNewsPath).size(), 1);
    if (stop)
        state.stop();
    QTRY_VERIFY(!state.isLoading());
    // The progress line was already part of the regenerated answer and has to disappear again, on
    // screen here and in the store below.
    QCOMPARE(messagesJson(state), before);
    env.prefsFileBytes();
    QCOMPARE(storedList(state.conversation()->sessionId()), before);
    // An empty column stands for no notices at all, not for one notice without text.
    QCOMPARE(noticeTexts(notices), notice.isEmpty() ? QStringList() : QStringList { notice });
    // The attempt must not block the next: the answer in row 1 can be regenerated again.
    QVERIFY(state.canRegenerate(1));
}

void TestAnswerVersions::previousReleaseStoreOpensAndKeepsWhatItDoesNotOwn()
{
    const QByteArray golden = readGolden("store_previous_release.json");
    TestEnv env;
    {
        // The block closes the file and so writes out its bytes before anything reads them.
        QFile file(env.prefsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(golden);
    }
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    server.on("POST", kChatPath, answer("Honey is also acidic."));

    const ordered_json before = storeMembers(golden);
    ChatScreenState state;
    runTask(state.conversation()->loadAllSessions());
    for (const auto &id : before["qm.pref.all_sessions"]) {
        const QString sessionId = QString::fromStdString(id.get<std::string>());
        runTask(state.loadSession(sessionId));
        // A session document is stored as a string inside the preference file, so it has to be
        // parsed a second time.
        const ordered_json document = ordered_json::parse(before["qm.pref.session_" + id.get<std::string>()].get<std::string>());
        QCOMPARE(messagesJson(state), QByteArray::fromStdString(document["messages"].dump()));
        // Messages written before there were versions count as one version each.
        for (int row = 0; row < state.messages()->rowCount(); ++row)
            QCOMPARE(state.messages()->index(row).data(MessageListModel::VersionCountRole).toInt(), 1);
    }
    // Signing in and opening every session must leave the file as it was, byte for byte.
    QCOMPARE(env.prefsFileBytes(), golden);

    const QString id = firstSessionOf(before);
    runTask(state.loadSession(id));
    // The two answers the previous release kept after its regenerate stay two messages.
    QCOMPARE(state.messages()->rowCount(), 5);
    regenerate(state);

    const ordered_json after = storeMembers(env.prefsFileBytes());
    const std::string documentKey = "qm.pref.session_" + id.toStdString();
    // The keys are collected in file order, so this comparison notices a key that is added, lost
    // or moved.
    std::vector<std::string> keysBefore, keysAfter;
    for (const auto &[key, value] : before.items())
        keysBefore.push_back(key);
    for (const auto &[key, value] : after.items())
        keysAfter.push_back(key);
    QVERIFY(keysBefore == keysAfter);
    for (const auto &[key, value] : before.items()) {
        // The regenerated session's document and the index are the two entries allowed to change;
        // each has its own check below.
        if (key == documentKey || key == "qm.pref.sessions_index")
            continue;
        QVERIFY2(after[key].dump() == value.dump(), key.c_str());
    }
    // The document: the one answer gains its version, byte for byte as designed.
    QString expected = QString::fromStdString(before[documentKey].get<std::string>());
    // The expected document is the old text with one record exchanged, so everything around it
    // must stay the same to the byte. If the record were not found, nothing would be exchanged and
    // the comparison would fail.
    expected.replace(QStringLiteral(R"({"role":"bot","text":"Honey never spoils.","viewMode":"markdown"})"),
                     QStringLiteral(R"({"role":"bot","text":"Honey is also acidic.","viewMode":"markdown","versions":{"shown":1,"others":[{"text":"Honey never spoils.","viewMode":"markdown"}]}})"));
    QCOMPARE(QString::fromStdString(after[documentKey].get<std::string>()), expected);
    // The index keeps every title and count; only the activity of the regenerated chat moves.
    ordered_json indexBefore = ordered_json::parse(before["qm.pref.sessions_index"].get<std::string>());
    ordered_json indexAfter = ordered_json::parse(after["qm.pref.sessions_index"].get<std::string>());
    // The time of the last activity changes with each run, so it is taken out on both sides before
    // comparing.
    indexBefore[id.toStdString()].erase("activity");
    indexAfter[id.toStdString()].erase("activity");
    QCOMPARE(QByteArray::fromStdString(indexAfter.dump()), QByteArray::fromStdString(indexBefore.dump()));
}

// A store this build wrote (golden) as the previous release reads it: the previous release's
// reader is the session document's, which this feature leaves as it was; it takes the designed
// members of each record and keeps "versions" aside, untouched.
void TestAnswerVersions::storeWithVersionsAsThePreviousReleaseReadsIt()
{
    const QByteArray golden = readGolden("store_with_versions.json");
    const ordered_json store = storeMembers(golden);
    const QString id = firstSessionOf(store);
    // Kept as raw text and not parsed, for the byte comparison after saving.
    const std::string documentText = store["qm.pref.session_" + id.toStdString()].get<std::string>();
    TestEnv env;
    {
        // In a block of its own, so the file is closed before the session is opened.
        QFile file(env.prefsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(golden);
    }
    const SessionDocument document = runTask(ChatStorage::openSession(id));

    struct Designed
    {
        // One expected message. A null view mode means the record has none, and "extra" is the
        // JSON of the members ChatMessage has no field for, "{}" if there are none.
        const char *role;
        const char *text;
        const char *viewMode;
        const char *extra;
    };
    // What the previous release shows: each record's own members; the answer regenerated there
    // shows the version chosen last (the first, in markdown).
    const Designed expected[] = {
        { "user", "Tell me a joke", nullptr, "{}" },
        { "bot", "Why did the **chicken** cross the road?", "markdown",
          R"({"versions":{"shown":0,"others":[{"text":"A *knock-knock* joke.","viewMode":"raw"}]}})" },
        { "user", "And a fact?", nullptr, "{}" },
        { "bot", "Honey never spoils.", "markdown", "{}" },
    };
    // Checked before the loop, which uses the same row number for both lists.
    QCOMPARE(document.messages.size(), qsizetype(std::size(expected)));
    for (int row = 0; row < document.messages.size(); ++row) {
        const ChatMessage &m = document.messages.at(row);
        const Designed &e = expected[row];
        QCOMPARE(m.role, std::optional<QString>(QString::fromLatin1(e.role)));
        QCOMPARE(m.text, std::optional<QString>(QString::fromUtf8(e.text)));
        QCOMPARE(m.image, std::nullopt);
        QCOMPARE(m.viewMode, e.viewMode ? std::optional<QString>(QString::fromLatin1(e.viewMode)) : std::nullopt);
        // The versions are found in "extra" like any unknown member, and that is how they survive
        // a build that cannot read them.
        QCOMPARE(QByteArray::fromStdString(m.extra.dump()), QByteArray(e.extra));
    }
    QCOMPARE(document.title, QStringLiteral("Tell me a joke"));
    // Saved again by a build that knows nothing of versions, the document is the same bytes.
    QCOMPARE(ChatStorage::sessionDocument(document.messages, document.title), documentText);

    // This build shows the versions and switches between them.
    ChatScreenState state;
    runTask(state.loadSession(id));
    // Both versions are single messages, so the answer stays in row 1 and this index can be read
    // again after the switch.
    const QModelIndex answerRow = state.messages()->index(1);
    QCOMPARE(answerRow.data(MessageListModel::VersionCountRole).toInt(), 2);
    QCOMPARE(answerRow.data(MessageListModel::ShownVersionRole).toInt(), 0);
    state.messageActions()->showVersion(1, 1);
    QCOMPARE(answerRow.data(MessageListModel::TextRole).toString(), QStringLiteral("A *knock-knock* joke."));
    // The second version was stored raw and must come back that way, although the one shown before
    // it was in markdown.
    QCOMPARE(answerRow.data(MessageListModel::ViewModeRole).toString(), QStringLiteral("raw"));
}

// An answer of two messages with a version: the previous release reads the records through the
// same reader and shows the version chosen last, both of its messages, keeping the member aside.
void TestAnswerVersions::storeWithToolVersionsAsThePreviousReleaseReadsIt()
{
    const QByteArray golden = readGolden("store_with_tool_versions.json");
    const ordered_json store = storeMembers(golden);
    const QString id = firstSessionOf(store);
    const std::string documentText = store["qm.pref.session_" + id.toStdString()].get<std::string>();
    TestEnv env;
    {
        QFile file(env.prefsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(golden);
    }
    const SessionDocument document = runTask(ChatStorage::openSession(id));
    // The shown version 0 is the tool's answer, and "shownBefore" ties the progress line in row 1
    // to the report in row 2. The plain answer is the only other one.
    const QByteArray plainVersion
        = R"({"versions":{"shown":0,"others":[{"text":"Nothing new in space today.","viewMode":"markdown"}],"shownBefore":1}})";
    struct Designed
    {
        const char *role;
        // An owning string, unlike in the test above: these texts are made at run time, and a
        // pointer into a temporary would not outlive it.
        QString text;
        const char *viewMode;
        QByteArray extra;
    };
    const Designed expected[] = {
        { "user", QStringLiteral("Any space news?"), nullptr, "{}" },
        { "bot", newsProgress().textOrEmpty(), nullptr, "{}" },
        { "bot", newsReport().textOrEmpty(), "markdown", plainVersion },
    };
    QCOMPARE(document.messages.size(), qsizetype(std::size(expected)));
    for (int row = 0; row < document.messages.size(); ++row) {
        const ChatMessage &m = document.messages.at(row);
        const Designed &e = expected[row];
        QCOMPARE(m.role, std::optional<QString>(QString::fromLatin1(e.role)));
        QCOMPARE(m.text, std::optional<QString>(e.text));
        QCOMPARE(m.image, std::nullopt);
        QCOMPARE(m.viewMode, e.viewMode ? std::optional<QString>(QString::fromLatin1(e.viewMode)) : std::nullopt);
        QCOMPARE(QByteArray::fromStdString(m.extra.dump()), e.extra);
    }
    // Saved again by a build that knows nothing of versions, the document is the same bytes.
    QCOMPARE(ChatStorage::sessionDocument(document.messages, document.title), documentText);

    // This build switches between the two: the plain answer takes both rows' place, and back.
    ChatScreenState state;
    runTask(state.loadSession(id));
    // The versions are on the report in row 2, the last message of the answer, not on the progress
    // line.
    QCOMPARE(state.messages()->index(2).data(MessageListModel::VersionCountRole).toInt(), 2);
    // Rows 1 and 2 give way to one message, so the answer is in row 1 afterwards and the next
    // switch has to name that row.
    state.messageActions()->showVersion(2, 1);
    QCOMPARE(state.messages()->rowCount(), 2);
    QCOMPARE(state.messages()->at(1).textOrEmpty(), QStringLiteral("Nothing new in space today."));
    state.messageActions()->showVersion(1, 0);
    env.prefsFileBytes();
    // There and back again must give the original document to the byte: progress line, order of
    // versions and "shownBefore".
    QCOMPARE(ChatStorage::sessionDocument(runTask(ChatStorage::loadSession(id)), document.title), documentText);
}

// QUILLMATE_UPDATE_GOLDEN=1 writes the store this build makes of a short, fixed conversation
// (store_with_versions.json); store_previous_release.json was written the same way by the
// release before versions, with =previous.
void TestAnswerVersions::writeGoldenStores()
{
    // Any value other than "tools" lets this run, and only "previous" picks the other file name at
    // the end. In a normal run the test is skipped and the golden files stay untouched.
    if (qEnvironmentVariableIsEmpty("QUILLMATE_UPDATE_GOLDEN") || qgetenv("QUILLMATE_UPDATE_GOLDEN") == "tools")
        QSKIP("QUILLMATE_UPDATE_GOLDEN is not set (or asks for the tool store alone)");
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    // In order: the joke, its second version, the fact, and the answer in the second session. The
    // tests that read these files expect the same texts, so both have to change together.
    server.onSequence("POST", kChatPath,
                      { answer("Why did the **chicken** cross the road?"), answer("A *knock-knock* joke."),
                        answer("Honey never spoils."), answer("Hello there!") });
    ChatScreenState state;
    send(state, QStringLiteral("Tell me a joke"));
    runTask(state.regenerate());
    QTRY_VERIFY(!state.isLoading());
    // The second joke is on screen now, so it is the one stored as raw; the first keeps markdown.
    state.conversation()->toggleViewMode(1);
    // This build keeps both answers as versions of one message: the first is chosen last.
    state.messageActions()->showVersion(1, 0);
    send(state, QStringLiteral("And a fact?"));
    const QString first = state.conversation()->sessionId();
    // The new name does not go into the session document: the test that reads this store still
    // expects the first question as its title.
    state.conversation()->library()->rename(first, QStringLiteral("Jokes and facts"));
    // Session ids come from the clock, so a short pause keeps the second one different from the
    // first.
    QTest::qWait(5);
    runTask(state.startNewSession());
    send(state, QStringLiteral("Hi"));
    // Pinned from the second session, which stays the open one; the file then holds a renamed and
    // pinned chat next to a plain one.
    state.conversation()->library()->setPinned(first, true);
    QFile out(QString::fromLatin1(goldenPath(qgetenv("QUILLMATE_UPDATE_GOLDEN") == "previous"
                                                 ? "store_previous_release.json"
                                                 : "store_with_versions.json")));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(env.prefsFileBytes());
}

// QUILLMATE_UPDATE_GOLDEN=tools writes store_with_tool_versions.json: an answer the news tool
// made (a progress line and the report) with a plain version, the tool's chosen last.
void TestAnswerVersions::writeGoldenToolStore()
{
    // Runs for this one value only, so the two kinds of golden store can be renewed separately.
    if (qgetenv("QUILLMATE_UPDATE_GOLDEN") != "tools")
        QSKIP("QUILLMATE_UPDATE_GOLDEN is not \"tools\"");
    TestEnv env;
    Server server;
    env.useServer(server);
    env.settings.newsKey = QStringLiteral("b1e2c3d4e5f60718293a4b5c6d7e8f90");
    Settings::setCurrent(env.settings);
    env.signIn(QString::fromLatin1(kKey));
    // The news is the first version and the plain answer the second, which gives the places 0 and
    // 1 that the reading test expects.
    server.onSequence("POST", kChatPath,
                      { TestServer::json(toolAnswer("_generateNews", R"({"topic":"space"})")), answer("Nothing new in space today.") });
    server.on("GET", kNewsPath, TestServer::json(kNewsReply));
    ChatScreenState state;
    send(state, QStringLiteral("Any space news?"));
    regenerate(state);
    // The plain answer is shown in row 1 at this point; choosing version 0 brings back the two
    // messages of the news.
    state.messageActions()->showVersion(1, 0);
    // Question, progress line and report. If the switch went wrong, the test ends here, before the
    // golden file is opened and emptied.
    QCOMPARE(state.messages()->rowCount(), 3);
    QFile out(QString::fromLatin1(goldenPath("store_with_tool_versions.json")));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(env.prefsFileBytes());
}

QTEST_MAIN(TestAnswerVersions)
#include "tst_answer_versions.moc"
