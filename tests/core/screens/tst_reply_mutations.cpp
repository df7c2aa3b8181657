// Replies shaped like the real services', broken every way a server or network breaks them, for
// every action the chat screen starts. Whatever arrives, the action ends within the request
// timeout and a few seconds, says what happened, never shows the key and follows no redirect.
// The normal run takes a fixed seeded selection; QUILLMATE_MUTATION_CASES=all runs the whole
// cross product, =N runs N random cases (seed: QUILLMATE_MUTATION_SEED).
#include "mutation_run.h"
#include "net/http.h"

#include <QTest>

using namespace ReplyMutations;

Q_DECLARE_METATYPE(ReplyMutations::Case)

namespace {
constexpr std::uint32_t kDefaultSeed = 20240611;
constexpr int kTimeoutSeconds = 1;

std::uint32_t seedFromEnvironment()
{
    bool ok = false;
    const std::uint32_t seed = qEnvironmentVariable("QUILLMATE_MUTATION_SEED").toUInt(&ok);
    return ok ? seed : kDefaultSeed;
}

QList<Case> casesFromEnvironment()
{
    const QString asked = qEnvironmentVariable("QUILLMATE_MUTATION_CASES");
    const std::uint32_t seed = seedFromEnvironment();
    if (asked == QLatin1String("all"))
        return crossProduct(seed);
    bool ok = false;
    const int count = asked.toInt(&ok);
    if (ok && count > 0)
        return randomCases(count, seed, 0.02);
    return standardCases(seed);
}
} // namespace

class TestReplyMutations : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Http::manager()->clearConnectionCache(); }

    void wellFormedRepliesSucceed_data();
    void wellFormedRepliesSucceed();
    void sameSeedSameBytes();
    void brokenReplyEndsVisibly_data();
    void brokenReplyEndsVisibly();
};

void TestReplyMutations::wellFormedRepliesSucceed_data()
{
    // The base replies are what the client reads when nothing is broken: without this the cases
    // below could all be failing for a wrong shape and prove little.
    QTest::addColumn<Case>("c");
    QTest::addColumn<QString>("expected"); // a piece of what the screen shows
    const auto row = [](Operation operation, Base base, const char *expected) {
        const Case c { operation, base, Kind::None, 1 };
        QTest::newRow(qPrintable(c.name())) << c << QString::fromUtf8(expected);
    };
    row(Operation::Send, Base::ChatContent, "bot: Green tea is **lightly** oxidised.");
    row(Operation::Send, Base::ChatImageTool, "bot: [picture]");
    row(Operation::Send, Base::ChatArticleTool, "bot: # Tea");
    row(Operation::Send, Base::ChatQuizTool, "bot: 1. Which plant gives tea?");
    row(Operation::Send, Base::ChatWeatherTool, "Temperature: 21.5°C (70.7°F)");
    row(Operation::Send, Base::ChatNewsTool, "Green tea prices rise");
    row(Operation::Send, Base::ChatGuidanceTool, "bot: ");
    row(Operation::Send, Base::ChatSwitchModelTool, "bot: Switching to GPT-4o model.");
    row(Operation::ImageForm, Base::Images, "bot: [picture] | bot: [picture]");
    row(Operation::ArticleForm, Base::ArticleContent, "bot: # Tea");
    row(Operation::ArticleForm, Base::ArticleWithImage, "bot: # Tea\n\nA cup of green tea. | bot: [picture]");
    row(Operation::QuizForm, Base::QuizContent, "bot: 1. Which plant gives tea?");
    row(Operation::WeatherTool, Base::Weather, "Temperature: 21.5°C (70.7°F)");
    row(Operation::NewsTool, Base::News, "## Green tea prices rise");
    row(Operation::Report, Base::Report, "notice: Report submitted successfully.");
}

void TestReplyMutations::wellFormedRepliesSucceed()
{
    QFETCH(Case, c);
    QFETCH(QString, expected);
    const Outcome outcome = runCase(c, kTimeoutSeconds);
    QVERIFY2(outcome.problem().isEmpty(), qPrintable(outcome.problem()));
    QVERIFY2(outcome.seen.contains(expected), qPrintable(outcome.seen));
    QVERIFY2(!outcome.seen.contains(QLatin1String("rror")), qPrintable(outcome.seen));
}

void TestReplyMutations::sameSeedSameBytes()
{
    TestServer::Request request;
    request.method = "POST";
    for (const Case &c : standardCases(7)) {
        request.path = request.target = firstPath(c.base);
        const RawReplyServer::Script a = mutatedAnswer(c, request, QStringLiteral("http://127.0.0.1:1"));
        const RawReplyServer::Script b = mutatedAnswer(c, request, QStringLiteral("http://127.0.0.1:1"));
        QCOMPARE(a.steps.size(), b.steps.size());
        for (qsizetype i = 0; i < a.steps.size(); ++i)
            QCOMPARE(a.steps.at(i).bytes, b.steps.at(i).bytes);
        QCOMPARE(a.fillBytes, b.fillBytes);
    }
    // Another seed breaks the replies elsewhere.
    QVERIFY(standardCases(7).first().seed != standardCases(8).first().seed);
}

void TestReplyMutations::brokenReplyEndsVisibly_data()
{
    QTest::addColumn<Case>("c");
    for (const Case &c : casesFromEnvironment())
        QTest::newRow(qPrintable(c.name())) << c;
}

void TestReplyMutations::brokenReplyEndsVisibly()
{
    QFETCH(Case, c);
    const Outcome outcome = runCase(c, kTimeoutSeconds);
    QVERIFY2(outcome.problem().isEmpty(), qPrintable(outcome.problem()));
    // A request that hears nothing is given the whole timeout.
    if (isStall(c.kind))
        QVERIFY2(outcome.elapsedMs >= kTimeoutSeconds * 1000 - 50, qPrintable(QString::number(outcome.elapsedMs)));
}

QTEST_GUILESS_MAIN(TestReplyMutations)
#include "tst_reply_mutations.moc"
