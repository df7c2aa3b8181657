// Putting a streamed chat completion back together: the pieces shown as they come, and the whole
// answer they amount to, for the shapes real services send.
#include "engine/chat_request.h"
#include "engine/chat_stream.h"

#include <QTest>

// addColumn and QFETCH move values through Qt's meta-type system, so the list type of the events
// column is declared to it here.
Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {
// Builds one streamed event. Both arguments are pasted in as raw JSON, so a finish reason has to
// bring its own quotes ("\"stop\""), while the default is the bare word null. Nothing is checked
// here, which lets the malformed rows pass a delta of the wrong type.
QByteArray chunk(const QByteArray &delta, const QByteArray &finish = "null")
{
    return R"({"id":"chatcmpl-1","object":"chat.completion.chunk","created":1,"model":"m","choices":[{"index":0,"delta":)"
        + delta + R"(,"finish_reason":)" + finish + "}]}";
}

// Builds the compact text expected from answer().dump(). The message argument is the run of
// members that follows the role, so it starts with a comma or is empty. The result is compared as
// text, so member order and spacing count.
QByteArray answerWith(const QByteArray &message, const QByteArray &finish)
{
    return R"({"choices":[{"index":0,"message":{"role":"assistant")" + message + R"(},"finish_reason":)" + finish + "}]}";
}
} // namespace

// Two table-driven groups feed event payloads straight to ChatStream, without a network: assembles
// checks what a stream adds up to, malformed checks that bad input throws. The last case concerns
// the request that asks for a stream.
class TestChatStream : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void assembles_data();
    void assembles();
    void malformed_data();
    void malformed();
    void streamingBodyAddsOneMember();
};

// Each row gives the event payloads in order, the joined return values of take(), and the dump of
// answer(). Ids, model names and usage in the events do not appear in the expected answers.
void TestChatStream::assembles_data()
{
    QTest::addColumn<QList<QByteArray>>("events");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("answer");

    // The bold markers are split over two pieces ("lo **wor" and "ld**"), so the pieces have to be
    // joined without any change to the text.
    QTest::addRow("text in pieces")
        << QList<QByteArray> { chunk(R"({"role":"assistant","content":""})"), chunk(R"({"content":"Hel"})"),
                               chunk(R"({"content":"lo **wor"})"), chunk(R"({"content":"ld**"})"),
                               chunk("{}", "\"stop\""), "[DONE]" }
        << QStringLiteral("Hello **world**")
        << answerWith(R"(,"content":"Hello **world**")", "\"stop\"");
    // Events with an empty choices array come before and after the text and must be accepted. The
    // "stop" from the third event has to survive the fourth, and the answer must be complete
    // without an end mark.
    QTest::addRow("filter results first, usage last, no [DONE]")
        << QList<QByteArray> {
               R"({"id":"","object":"","created":0,"model":"","choices":[],"prompt_filter_results":[{"prompt_index":0}]})",
               R"({"choices":[{"index":0,"delta":{"content":"Hi"},"content_filter_results":{},"finish_reason":null}],"usage":null})",
               R"({"choices":[{"index":0,"delta":{},"finish_reason":"stop"}],"usage":null})",
               R"({"choices":[],"usage":{"prompt_tokens":3,"completion_tokens":1,"total_tokens":4}})" }
        << QStringLiteral("Hi") << answerWith(R"(,"content":"Hi")", "\"stop\"");
    // The first finish reason arrives together with the text "b", which still counts. The 30-digit
    // seed fits no 64-bit integer and must not make the event unreadable.
    QTest::addRow("role repeated, empty id, finish twice, huge seed")
        << QList<QByteArray> { R"({"id":"","seed":123456789012345678901234567890,"choices":[{"delta":{"role":"assistant","content":"a"}}]})",
                               R"({"choices":[{"delta":{"role":"assistant","content":"b"},"finish_reason":"length"}]})",
                               R"({"choices":[{"delta":{},"finish_reason":"length"}],"usage":{"cost":0.1}})" }
        << QStringLiteral("ab") << answerWith(R"(,"content":"ab")", "\"length\"");
    // An escaped é and raw UTF-8 end up alike: dump() writes non-ASCII characters unescaped. With
    // no finish reason in the stream, the answer carries null.
    QTest::addRow("unicode pieces")
        << QList<QByteArray> { chunk(R"({"content":"caf\u00e9 "})"), chunk(QStringLiteral(R"({"content":"☕😀"})").toUtf8()) }
        << QStringLiteral("café ☕😀") << answerWith(QStringLiteral(R"(,"content":"café ☕😀")").toUtf8(), "null");
    // An empty content string is kept as a member; the next row shows that content which never
    // came is left out instead.
    QTest::addRow("empty content only")
        << QList<QByteArray> { chunk(R"({"role":"assistant","content":""})"), chunk("{}", "\"stop\"") }
        << QString() << answerWith(R"(,"content":"")", "\"stop\"");
    QTest::addRow("neither content nor tool calls")
        << QList<QByteArray> { chunk(R"({"role":"assistant"})"), chunk("{}", "\"stop\"") }
        << QString() << answerWith("", "\"stop\"");
    // Without a choice in the stream the answer has an empty choices array, not one choice with an
    // empty message.
    QTest::addRow("no choices at all")
        << QList<QByteArray> { R"({"choices":[]})", R"({"usage":{}})" } << QString() << QByteArray(R"({"choices":[]})");
    // Fragments interleave, so each is appended to the call its index names: for index 0, "" then
    // {"q": "Par then is"} gives {"q": "Paris"}. The space after the colon survives because
    // arguments stay text. The null content and the indexes are absent from the answer.
    QTest::addRow("two parallel tool calls, arguments cut anywhere")
        << QList<QByteArray> {
               chunk(R"({"role":"assistant","content":null,"tool_calls":[{"index":0,"id":"call_a","type":"function","function":{"name":"_generateWeather","arguments":""}}]})"),
               chunk(R"({"tool_calls":[{"index":1,"id":"call_b","type":"function","function":{"name":"_generateNews","arguments":"{\"to"}}]})"),
               chunk(R"({"tool_calls":[{"index":0,"function":{"arguments":"{\"q\": \"Par"}}]})"),
               chunk(R"({"tool_calls":[{"index":1,"function":{"arguments":"pic\":\"AI\"}"}}]})"),
               chunk(R"({"tool_calls":[{"index":0,"function":{"arguments":"is\"}"}}]})"),
               chunk("{}", "\"tool_calls\""), "[DONE]" }
        << QString()
        << answerWith(R"(,"tool_calls":[{"id":"call_a","type":"function","function":{"name":"_generateWeather","arguments":"{\"q\": \"Paris\"}"}},{"id":"call_b","type":"function","function":{"name":"_generateNews","arguments":"{\"topic\":\"AI\"}"}}])",
                      "\"tool_calls\"");
    // A lone call without an index is still accepted, and its missing type is filled in as
    // "function".
    QTest::addRow("tool call without index or type")
        << QList<QByteArray> { chunk(R"({"tool_calls":[{"id":"c","function":{"name":"_sendGuidance","arguments":"{}"}}]})") }
        << QString()
        << answerWith(R"(,"tool_calls":[{"id":"c","type":"function","function":{"name":"_sendGuidance","arguments":"{}"}}])", "null");
    // The answer becomes the error event itself, although "Part" has already been shown. The loop
    // in assembles() stops at hasError(), so the last chunk is not handed to take().
    QTest::addRow("an error event after some text")
        << QList<QByteArray> { chunk(R"({"content":"Part"})"), R"({"error":{"message":"overloaded","type":"server_error"}})",
                               chunk(R"({"content":" ignored"})") }
        << QStringLiteral("Part") << QByteArray(R"({"error":{"message":"overloaded","type":"server_error"}})");
    QTest::addRow("nothing after [DONE]")
        << QList<QByteArray> { chunk(R"({"content":"x"})"), "[DONE]", chunk(R"({"content":"y"})") }
        << QStringLiteral("x") << answerWith(R"(,"content":"x")", "null");
}

void TestChatStream::assembles()
{
    QFETCH(QList<QByteArray>, events);
    QFETCH(QString, shown);
    QFETCH(QByteArray, answer);
    ChatStream stream;
    QString pieces;
    for (const QByteArray &data : events) {
        // The reader of the wire passes nothing on after an error or the end mark.
        if (stream.hasError() || stream.isDone())
            break;
        pieces += stream.take(data);
    }
    QCOMPARE(pieces, shown);
    QCOMPARE(QByteArray::fromStdString(stream.answer().dump()), answer);
}

// For each row, take() has to throw ChatStream::Malformed at one of the events.
void TestChatStream::malformed_data()
{
    QTest::addColumn<QList<QByteArray>>("events");
    QTest::addRow("not JSON") << QList<QByteArray> { "{\"choices\":[" };
    QTest::addRow("not an object") << QList<QByteArray> { "[1]" };
    QTest::addRow("choices not an array") << QList<QByteArray> { R"({"choices":{}})" };
    QTest::addRow("content not a string") << QList<QByteArray> { chunk(R"({"content":7})") };
    QTest::addRow("delta not an object") << QList<QByteArray> { chunk(R"("x")") };
    QTest::addRow("tool calls not an array") << QList<QByteArray> { chunk(R"({"tool_calls":{}})") };
    QTest::addRow("negative index") << QList<QByteArray> { chunk(R"({"tool_calls":[{"index":-1}]})") };
    // The index alone decides here: a single call is refused because of the position it claims,
    // before any list grows to that size. The next row does the same with 64.
    QTest::addRow("index far out") << QList<QByteArray> { chunk(R"({"tool_calls":[{"index":100000}]})") };
    QTest::addRow("too many tool calls") << QList<QByteArray> { chunk(R"({"tool_calls":[{"index":64}]})") };
    QTest::addRow("nested too deep") << QList<QByteArray> { QByteArray(100, '[') + QByteArray(100, ']') };
    const QByteArray megabyte = chunk("{\"content\":\"" + QByteArray(1024 * 1024, 'x') + "\"}");
    // The same 1 MiB piece is fed 17 times, so the refusal must come by 17 MiB of text in total.
    QTest::addRow("text past the cap") << QList<QByteArray>(17, megabyte);
    const QByteArray argumentsPiece = chunk(R"({"tool_calls":[{"index":0,"function":{"arguments":")"
                                            + QByteArray(1024 * 1024, 'a') + "\"}}]}");
    // All five pieces go to index 0, so the arguments of one call must be refused by 5 MiB.
    QTest::addRow("arguments past the cap") << QList<QByteArray>(5, argumentsPiece);
}

// The try block surrounds the whole loop: the first throw ends the feeding, and which event caused
// it does not matter. An exception of another type is not caught and does not count as a refusal.
void TestChatStream::malformed()
{
    QFETCH(QList<QByteArray>, events);
    ChatStream stream;
    bool refused = false;
    try {
        for (const QByteArray &data : events)
            stream.take(data);
    } catch (const ChatStream::Malformed &) {
        refused = true;
    }
    QVERIFY(refused);
}

// Takes the plain body's text, cuts the closing brace and adds the member, so {"a":1} would become
// {"a":1,"stream":true}. This holds only if stream comes last and the other members keep their
// values and order.
void TestChatStream::streamingBodyAddsOneMember()
{
    nlohmann::ordered_json body = ChatRequest::body(QStringLiteral("hi"), QStringLiteral("gpt-4o"), std::nullopt,
                                                    QStringLiteral("1700000000000"));
    const std::string plain = body.dump();
    const std::string streamed = ChatRequest::streamingBody(body).dump();
    QCOMPARE(QByteArray::fromStdString(streamed),
             QByteArray::fromStdString(plain.substr(0, plain.size() - 1) + ",\"stream\":true}"));
}

QTEST_GUILESS_MAIN(TestChatStream)
#include "tst_chat_stream.moc"
