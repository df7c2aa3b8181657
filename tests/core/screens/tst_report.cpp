/*
 * Checks reporting a message, from the text the dialog shows to the notice the user gets. The
 * dialog tests call ReportContent and ReportDialogState directly, without a server. The others
 * send a report through the chat state's feedback(), let a local TestServer record the form POST
 * and answer it, and watch noticeRequested for the outcome. The server's address and the key have
 * to be set before a report is sent. The Navigator and the HTTP manager are shared by all tests,
 * so init() resets the first and DropConnections empties the connection cache of the second.
 */
#include "app/navigator.h"
#include "screens/chat/chat_screen_state.h"
#include "net/form_encoding.h"
#include "screens/sheets/report_content.h"
#include "screens/sheets/report_dialog_state.h"
#include "run_task.h"
#include "test_env.h"
#include "test_server.h"
#include "net/http.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// Declared after a TestServer: drops keep-alive connections so the server stops at once.
struct DropConnections
{
    // Locals are destroyed in reverse order, so the chat state goes first, then the connections
    // are dropped, and the server stops last.
    ~DropConnections() { Http::manager()->clearConnectionCache(); }
};
const QByteArray kPath = "/api.php";
// Each special character tests the form encoding: a raw & or = would split the field, a raw +
// would be read as a space, and ü takes two bytes in UTF-8.
const QString kKey = QStringLiteral("k3y&=+ü");
// A tiny valid PNG (1x1) and JPEG beginning, base64.
const QString kPng = QStringLiteral(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
const QString kJpeg = QStringLiteral("/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAA==");
} // namespace

class TestReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and data row. noNoticeAfterScreenClosed leaves the navigator
    // on the sign-in screen, where the notices that later tests wait for would not appear.
    void init() { Navigator::instance()->showChat(); }

    // The columns isImage and preview are separate because content can be taken for a picture and
    // still give nothing to preview.
    void summaryAndImageTest_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("isImage");
        QTest::addColumn<bool>("preview");
        const QString s35(35, QLatin1Char('a'));
        // One character over the limit. The summary keeps the first 35 and adds three dots, so the
        // trailing "b" disappears and the result has 38 characters.
        const QString s36 = s35 + QLatin1Char('b');
        QTest::addRow("35 characters") << s35 << s35 << false << false;
        QTest::addRow("36 characters") << s36 << s35 + QStringLiteral("...") << false << false;
        QTest::addRow("empty") << QString() << QString() << false << false;
        QTest::addRow("png") << kPng << kPng.left(35) + QStringLiteral("...") << true << true;
        // This text has 36 characters, so the summary cuts just the last one. It holds only the
        // beginning of a JPEG and still gives a preview, so the preview does not depend on a
        // complete picture.
        QTest::addRow("jpeg") << kJpeg << kJpeg.left(35) + QStringLiteral("...") << true << true;
        // With 34 characters the text stays whole. It counts as an image, but no preview is made
        // from content in the data URI form.
        QTest::addRow("data uri") << QStringLiteral("data:image/png;base64,iVBORw0KGgo=")
                                  << QStringLiteral("data:image/png;base64,iVBORw0KGgo=") << true << false;
        // The beginning alone makes this an image. The spaces and the exclamation mark are not
        // base64, so the preview stays empty.
        QTest::addRow("/9j/ not base64") << QStringLiteral("/9j/ is how it starts!") << QStringLiteral("/9j/ is how it starts!")
                                         << true << false;
        QTest::addRow("plain text") << QStringLiteral("Hello") << QStringLiteral("Hello") << false << false;
    }

    void summaryAndImageTest()
    {
        QFETCH(QString, content);
        QFETCH(QString, summary);
        QFETCH(bool, isImage);
        QFETCH(bool, preview);
        QCOMPARE(ReportContent::summary(content), summary);
        QCOMPARE(ReportContent::isImage(content), isImage);
        ReportDialogState helper;
        helper.setContent(content);
        QCOMPARE(helper.isImage(), isImage);
        // The question always ends with the same summary that ReportContent gives, after an empty
        // line.
        QCOMPARE(helper.question(), QStringLiteral("Why are you reporting this content?\n\n") + summary);
        QCOMPARE(!helper.previewSource().isEmpty(), preview);
        // previewBytes() returns an optional, so it is read only for rows that expect a preview.
        // Both sides are encoded as base64 again, which keeps a mismatch readable in the test
        // output.
        if (preview)
            QCOMPARE(ReportContent::previewBytes(content)->toBase64(),
                     QByteArray::fromBase64(content.toLatin1()).toBase64());
    }

    void noContent()
    {
        // Absent content has two forms: a readable name for the dialog and the word "null" for the
        // service. An empty string is different and gives an empty summary.
        QCOMPARE(ReportContent::summary(std::nullopt), QStringLiteral("Generated Image"));
        QCOMPARE(ReportContent::submitText(std::nullopt), QStringLiteral("null"));
        QCOMPARE(ReportContent::submitText(QStringLiteral("x")), QStringLiteral("x"));
    }

    void bodyByteForByte()
    {
        TestEnv env;
        TestServer server;
        DropConnections drop;
        env.useServer(server);
        env.signIn(kKey);
        server.on("POST", kPath, TestServer::json(R"({"response_code":200,"message":"ok"})"));
        ChatScreenState chat;
        QSignalSpy notices(&chat, &ChatScreenState::noticeRequested);
        // Waits until the report is finished, so the request and the notice can be checked right
        // away. The empty second argument is a report without a reason.
        runTask(chat.feedback()->submitReport(QStringLiteral("a b/c*-._~!"), QString()));

        const auto requests = server.requestsTo(kPath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("POST"));
        // The target has to be the bare path, which means that the key and the texts travel in the
        // body and not in a query string.
        QCOMPARE(requests[0].target, kPath);
        QCOMPARE(requests[0].header("Content-Type"),
                 QByteArray("application/x-www-form-urlencoded; charset=utf-8"));
        // Pins the field order and the escaping: a space becomes +, the characters * - . _ stay,
        // and / ~ ! become %2F %7E %21. The key's ü becomes %C3%BC, and an empty reason still
        // sends its field name.
        QCOMPARE(requests[0].body,
                 QByteArray("vantorkey=k3y%26%3D%2B%C3%BC&action=report&message=a+b%2Fc*-._%7E%21&user_message="));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), QStringLiteral("Report submitted successfully."));
        // The key went out with the request, but it may not appear in the log.
        QVERIFY(!env.log.join('\n').contains(kKey));
    }

    void formEncodingOfUnicodeAndNewlines()
    {
        // The newline is sent as %0A alone, with no carriage return added. The euro sign becomes
        // three escaped bytes and the emoji four, with + for the space between them.
        QCOMPARE(FormEncoding::encode({ { "a", "x\ny" }, { "reason", "€ 😀" } }),
                 QByteArray("a=x%0Ay&reason=%E2%82%AC+%F0%9F%98%80"));
    }

    void outcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("notice");
        // The code alone is enough for success; a message is not required.
        QTest::addRow("accepted") << 200 << QByteArray("application/json")
                                  << QByteArray(R"({"response_code":200})") << "Report submitted successfully.";
        QTest::addRow("rejected in body") << 200 << QByteArray("application/json")
                                          << QByteArray(R"({"response_code":400,"message":"Duplicate"})")
                                          << "Error: Duplicate";
        // The code has to be a number. The string "200" counts as a failure, so the message is
        // shown as an error.
        QTest::addRow("code as string") << 200 << QByteArray("application/json")
                                        << QByteArray(R"({"response_code":"200","message":"m"})") << "Error: m";
        // Without a message of its own the service's status speaks: the code in the answer when
        // the HTTP status was fine, else the HTTP status line as the server wrote it; never "null".
        // (The TestServer's 413 says "Payload Too Large", the older name.)
        QTest::addRow("no message") << 200 << QByteArray("application/json")
                                    << QByteArray(R"({"response_code":500})") << "Error: 500 Internal Server Error";
        // A failed HTTP status outweighs a code of 200 in the body, and the body's message still
        // explains the failure.
        QTest::addRow("http 500 with code 200") << 500 << QByteArray("application/json")
                                                << QByteArray(R"({"response_code":200,"message":"down"})")
                                                << "Error: down";
        // Only a string is used as the message, so 42 is passed over and the HTTP status line is
        // shown instead.
        QTest::addRow("numeric message") << 403 << QByteArray("application/json")
                                         << QByteArray(R"({"message":42})") << "Error: 403 Forbidden";
        QTest::addRow("null message") << 413 << QByteArray("application/json")
                                      << QByteArray(R"({"response_code":413,"message":null})")
                                      << "Error: 413 Payload Too Large";
        // An empty message counts as none; otherwise the notice would end after "Error: ".
        QTest::addRow("empty message") << 500 << QByteArray("application/json")
                                       << QByteArray(R"({"message":""})") << "Error: 500 Internal Server Error";
        QTest::addRow("object message") << 400 << QByteArray("application/json")
                                        << QByteArray(R"({"message":{"text":"x"}})") << "Error: 400 Bad Request";
        // The text inside "error" is not looked at; only a top-level "message" is shown.
        QTest::addRow("error object, no message") << 413 << QByteArray("application/json")
                                                  << QByteArray(R"({"error":{"message":"too large"}})")
                                                  << "Error: 413 Payload Too Large";
        // Valid JSON, but not an object, so it has neither code nor message. The notice calls the
        // answer unexpected, since "200 OK" alone would not read as an error.
        QTest::addRow("json array") << 200 << QByteArray("application/json") << QByteArray("[1]")
                                    << "Error: unexpected answer from the service (200 OK)";
        // 299 has no standard reason phrase, so the number stands alone.
        QTest::addRow("code without reason phrase") << 200 << QByteArray("application/json")
                                                    << QByteArray(R"({"response_code":299})") << "Error: 299";
        // The page's own markup never reaches the notice; the status line replaces it.
        QTest::addRow("html page 502") << 502 << QByteArray("text/html") << QByteArray("<html>Bad gateway</html>")
                                       << "Error: 502 Bad Gateway";
        QTest::addRow("html page 413") << 413 << QByteArray("text/html")
                                       << QByteArray("<html><body>413 Request Entity Too Large</body></html>")
                                       << "Error: 413 Payload Too Large";
        QTest::addRow("html page 500") << 500 << QByteArray("text/html") << QByteArray("<h1>Oops</h1>")
                                       << "Error: 500 Internal Server Error";
        QTest::addRow("empty body 500") << 500 << QByteArray("text/plain") << QByteArray()
                                        << "Error: 500 Internal Server Error";
        // With a good status and no JSON the report is not taken as accepted, although HTTP itself
        // reported success.
        QTest::addRow("html page 200") << 200 << QByteArray("text/html") << QByteArray("<p>maintenance</p>")
                                       << "Error: unexpected answer from the service (200 OK)";
    }

    void outcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, notice);
        TestEnv env;
        TestServer server;
        DropConnections drop;
        env.useServer(server);
        env.signIn(QStringLiteral("KEY"));
        server.on("POST", kPath, TestServer::text(body, contentType, status));
        ChatScreenState chat;
        QSignalSpy notices(&chat, &ChatScreenState::noticeRequested);
        runTask(chat.feedback()->submitReport(QStringLiteral("text"), QStringLiteral("why")));
        // Whatever the answer was, the user gets exactly one notice for one report.
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), notice);
    }

    void emptyStoredKeyStillReports()
    {
        // Only a missing key is refused; an empty stored key is sent like any other.
        TestEnv env;
        TestServer server;
        DropConnections drop;
        env.useServer(server);
        // Stores an empty key, which differs from never signing in, the case notSignedIn covers.
        env.signIn(QString());
        server.on("POST", kPath, TestServer::json(R"({"response_code":200,"message":"ok"})"));
        ChatScreenState chat;
        QSignalSpy notices(&chat, &ChatScreenState::noticeRequested);
        runTask(chat.feedback()->submitReport(QStringLiteral("text"), QStringLiteral("why")));
        QCOMPARE(server.requestsTo(kPath).size(), 1);
        // The key field stays in the body with nothing after the equals sign.
        QCOMPARE(server.requestsTo(kPath).first().body,
                 QByteArray("vantorkey=&action=report&message=text&user_message=why"));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), QStringLiteral("Report submitted successfully."));
    }

    void messageWithoutContent()
    {
        // Neither picture nor text: the dialog names it "Generated Image" and sends "null".
        ReportDialogState dialog;
        // Having no content is a flag of its own, separate from the content being empty text.
        dialog.setHasContent(false);
        QCOMPARE(dialog.question(), QStringLiteral("Why are you reporting this content?\n\nGenerated Image"));
        QCOMPARE(dialog.submitText(), QStringLiteral("null"));
        dialog.setHasContent(true);
        dialog.setContent(QStringLiteral("hi"));
        QCOMPARE(dialog.submitText(), QStringLiteral("hi"));
    }

    void notSignedIn()
    {
        TestEnv env;
        TestServer server;
        DropConnections drop;
        env.useServer(server);
        // There is no signIn() before this, so no key is stored when the report is submitted.
        ChatScreenState chat;
        QSignalSpy notices(&chat, &ChatScreenState::noticeRequested);
        runTask(chat.feedback()->submitReport(QStringLiteral("text"), QStringLiteral("why")));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), QStringLiteral("User not authenticated. Please log in."));
        // The missing key is noticed before anything is sent, so the server sees no request at
        // all.
        QVERIFY(server.requests().isEmpty());
    }

    void connectionRefused()
    {
        TestEnv env;
        {
            // Lives only in this inner block. Its address goes into the settings, then the server
            // is destroyed, and the later report finds nothing listening there.
            TestServer closed;
            env.useServer(closed);
        }
        env.signIn(QStringLiteral("KEY"));
        ChatScreenState chat;
        QSignalSpy notices(&chat, &ChatScreenState::noticeRequested);
        runTask(chat.feedback()->submitReport(QStringLiteral("text"), QStringLiteral("why")));
        QCOMPARE(notices.size(), 1);
        // Only the prefix is compared, because the rest of the text describes the particular
        // network failure.
        QVERIFY(notices[0][0].toString().startsWith(QStringLiteral("Network error: ")));
        QVERIFY(!notices[0][0].toString().contains(QStringLiteral("KEY")));
    }

    void noNoticeAfterScreenClosed()
    {
        TestEnv env;
        TestServer server;
        DropConnections drop;
        env.useServer(server);
        env.signIn(QStringLiteral("KEY"));
        TestServer::Response slow = TestServer::json(R"({"response_code":200})");
        // Leaves time to change the screen before either answer arrives.
        slow.delayMs = 200;
        server.on("POST", kPath, slow);
        ChatScreenState chat;
        QSignalSpy notices(&chat, &ChatScreenState::noticeRequested);
        chat.feedback()->startSubmitReport(QStringLiteral("a"), QStringLiteral("b"));
        chat.feedback()->startSubmitReport(QStringLiteral("c"), QStringLiteral("d"));
        // Leaves the chat while both reports are under way. The chat state itself stays alive, so
        // the missing notices come from the change of screen and not from a destroyed object.
        Navigator::instance()->showSignIn();
        // Both reports still reach the server: leaving the chat silences the notices but does not
        // cancel the sending.
        QTRY_COMPARE(server.requestsTo(kPath).size(), 2);
        // Twice the answers' delay, so both replies have had time to arrive before the notices are
        // counted.
        QTest::qWait(400);
        QCOMPARE(notices.size(), 0);
    }

    void severalReportsEachNotify()
    {
        TestEnv env;
        TestServer server;
        DropConnections drop;
        env.useServer(server);
        env.signIn(QStringLiteral("KEY"));
        server.on("POST", kPath, TestServer::json(R"({"response_code":200})"));
        ChatScreenState chat;
        QSignalSpy notices(&chat, &ChatScreenState::noticeRequested);
        // The second report starts without waiting for the first. Neither may replace the other,
        // so two notices are expected even though their texts are the same.
        chat.feedback()->startSubmitReport(QStringLiteral("a"), QStringLiteral("b"));
        chat.feedback()->startSubmitReport(QStringLiteral("c"), QStringLiteral("d"));
        QTRY_COMPARE(notices.size(), 2);
    }
};

QTEST_MAIN(TestReport)
#include "tst_report.moc"
