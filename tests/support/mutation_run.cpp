/*
 * Drives a chat screen through one broken server reply and records what the user would have seen.
 * runCase() starts two servers, points the settings at the first, starts the chosen action and
 * waits until the screen settles or the bound runs out. It then gathers notices, new messages and
 * debug lines into an Outcome, which problem() turns into a failure text. The screen is torn down
 * before the redirect check and the connection cleanup.
 */
#include "mutation_run.h"

#include "engine/article_generator.h"
#include "engine/quiz_generator.h"
#include "engine/weather_news.h"
#include "net/http.h"
#include "screens/chat/chat_screen_state.h"
#include "screens/chat/feedback_state.h"
#include "screens/chat/composer_state.h"
#include "screens/chat/tool_runner.h"
#include "test_env.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

namespace ReplyMutations {
namespace {
// The start of each progress line: it says something is on its way, not what came of it.
QStringList progressPrefixes()
{
    // A control character stands in for the topic, and the text before its first occurrence is the
    // prefix. This way the wording of the progress lines is not repeated here.
    const QString marker = QStringLiteral("\x01");
    const auto prefix = [&marker](const ChatMessage &m) { return m.textOrEmpty().section(marker, 0, 0); };
    QuizGenerator::Request quiz;
    quiz.topic = marker;
    return { prefix(WeatherGenerator::progressMessage(marker)), prefix(NewsGenerator::progressMessage(marker, marker)),
             prefix(QuizGenerator::progressMessage(quiz)) };
}

// A picture counts even without text; blank text and progress lines do not. An empty prefix would
// match any text, so a progress line must not begin with its argument.
bool saysSomething(const ChatMessage &m, const QStringList &progress)
{
    if (m.isUser())
        return false;
    if (m.hasImage())
        return true;
    const QString text = m.textOrEmpty().trimmed();
    if (text.isEmpty())
        return false;
    for (const QString &p : progress)
        if (text.startsWith(p))
            return false;
    return true;
}

// Starts the action the way the view does.
void startAction(ChatScreenState &state, Operation operation)
{
    switch (operation) {
    case Operation::Send:
        state.startSendMessage();
        break;
    case Operation::ImageForm:
        state.tools()->startGenerateImage(QStringLiteral("a fox"), QStringLiteral("realistic"),
                                          QStringLiteral("256x256"), 1);
        break;
    case Operation::ArticleForm:
        state.tools()->startGenerateArticle(QStringLiteral("tea"), QStringLiteral("green"), QStringLiteral("Neutral"),
                                            QString(), QStringLiteral("Informative"), QStringLiteral("gpt-4"));
        break;
    case Operation::QuizForm:
        state.tools()->startGenerateQuiz(QStringLiteral("tea"), QStringLiteral("students"),
                                         QStringLiteral("educational"), QStringLiteral("multiple-choice"));
        break;
    case Operation::WeatherTool: {
        // The arguments are themselves JSON inside a JSON string, hence the escaped quotes.
        const auto call = nlohmann::ordered_json::parse(
            R"({"id":"call_0","type":"function","function":{"name":"_generateWeather","arguments":"{\"q\":\"Paris\"}"}})");
        state.tools()->dispatch(call);
        break;
    }
    case Operation::NewsTool: {
        const auto call = nlohmann::ordered_json::parse(
            R"({"id":"call_0","type":"function","function":{"name":"_generateNews","arguments":"{\"topic\":\"tea\"}"}})");
        state.tools()->dispatch(call);
        break;
    }
    case Operation::Report:
        state.feedback()->startSubmitReport(QStringLiteral("Some reply"), QStringLiteral("Spam"));
        break;
    }
}

// Looks for the key as it is and as it would stand in a URL. The second search ignores case
// because the hex digits of an escape may be written either way.
bool carriesKey(const QString &text)
{
    static const QString key = QString::fromLatin1(kApiKey);
    static const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(key));
    return text.contains(key) || text.contains(encoded, Qt::CaseInsensitive);
}
} // namespace

QString Outcome::problem() const
{
    // The faults are collected rather than stopping at the first, so one report can name several.
    QStringList problems;
    if (!ended)
        problems << QStringLiteral("still busy after the bound");
    if (!visible)
        problems << QStringLiteral("ended silently");
    if (keyShown)
        problems << QStringLiteral("the key is shown");
    if (redirectFollowed)
        problems << QStringLiteral("a redirect was followed");
    if (blankBubble)
        problems << QStringLiteral("an empty bubble");
    if (problems.isEmpty())
        return {};
    return problems.join(QStringLiteral(", ")) + QStringLiteral(" (after %1 ms; seen: %2)").arg(elapsedMs).arg(seen);
}

int boundMs(int timeoutSeconds)
{
    // A timeout of 2 seconds gives a bound of 7,000 ms.
    return timeoutSeconds * 1000 + 5000;
}

Outcome runCase(const Case &c, int timeoutSeconds)
{
    static const QStringList progress = progressPrefixes();
    Outcome outcome;
    TestEnv env;
    // The target offered to a redirect. It answers correctly, so a followed redirect could look
    // like a success on the screen; only its request list gives it away. It is declared before the
    // server whose handler uses its address.
    RawReplyServer elsewhere([](const TestServer::Request &r) { return wellFormedAnswer(r); });
    bool firstServed = false;
    const QByteArray first = firstPath(c.base);
    RawReplyServer server([&](const TestServer::Request &r) {
        // Only the first request for this path gets the broken reply. A retry, or a request for
        // another path, is answered properly, so a case also shows whether the screen recovers.
        if (r.path == first && !firstServed) {
            firstServed = true;
            return mutatedAnswer(c, r, elsewhere.baseUrl());
        }
        return wellFormedAnswer(r);
    });
    // All three addresses lead to the same server, so the broken reply can reach chat, weather and
    // news requests alike.
    env.settings.baseUrl = QUrl(server.baseUrl());
    env.settings.weatherUrl = QUrl(server.baseUrl());
    env.settings.newsUrl = QUrl(server.baseUrl());
    env.settings.requestTimeoutSeconds = timeoutSeconds;
    Settings::setCurrent(env.settings);
    env.signIn(QString::fromLatin1(kApiKey));

    {
        ChatScreenState state;
        state.composer()->setText(QStringLiteral("hello"));
        QSignalSpy notices(&state, &ChatScreenState::noticeRequested);
        // Messages already there are skipped by position, so a greeting cannot pass for a reply.
        const qsizetype before = state.conversation()->messageList().size();
        const auto newMessages = [&state, before] { return state.conversation()->messageList().mid(before); };
        const auto visible = [&] {
            if (!notices.isEmpty())
                return true;
            for (const ChatMessage &m : newMessages())
                if (saysSomething(m, progress))
                    return true;
            return false;
        };

        QElapsedTimer clock;
        clock.start();
        startAction(state, c.operation);
        // Done when idle with something to show; an idle screen that shows nothing gets a short
        // grace for a tool that is about to start. A report holds no busy state (the dialog is
        // gone once sent): it has ended when its notice comes.
        const bool holdsBusy = c.operation != Operation::Report;
        const QDeadlineTimer bound(boundMs(timeoutSeconds));
        QElapsedTimer idleFor;
        while (!bound.hasExpired()) {
            if (!holdsBusy && visible())
                break;
            // For a report, not loading proves nothing, so it also has to have something to show.
            const bool idle = !state.isLoading() && (holdsBusy || visible());
            // The timer measures one unbroken idle stretch; turning busy again resets it.
            if (idle && !idleFor.isValid())
                idleFor.start();
            else if (!idle)
                idleFor.invalidate();
            // With something to show, 20 ms of idleness is enough; with nothing, 500 ms. A screen
            // that falls silent at 300 ms is thus given up at about 800 ms, with visible still
            // false.
            if (idle && idleFor.elapsed() >= 20 && (visible() || idleFor.elapsed() >= 500))
                break;
            // Waiting runs the event loop, without which neither the servers nor the screen would
            // get on.
            QTest::qWait(idle ? 5 : 10);
        }
        outcome.elapsedMs = clock.elapsed();
        // Asked again after the loop, since the loop may also end because the bound expired while
        // the screen was still busy.
        outcome.ended = !state.isLoading() && (holdsBusy || visible());
        outcome.visible = visible();

        QStringList seen;
        for (const QVariantList &args : std::as_const(notices)) {
            const QString text = args.first().toString();
            seen << QStringLiteral("notice: ") + text;
            outcome.keyShown = outcome.keyShown || carriesKey(text);
        }
        for (const ChatMessage &m : newMessages()) {
            seen << (m.isUser() ? QStringLiteral("user: ") : QStringLiteral("bot: "))
                    + (m.hasImage() ? QStringLiteral("[picture]") : m.textOrEmpty().left(120));
            // Searches the whole stored message, not just its text, so a key in another field is
            // found too.
            outcome.keyShown = outcome.keyShown || carriesKey(QString::fromStdString(m.toJson().dump()));
            outcome.blankBubble = outcome.blankBubble || (!m.isUser() && !m.hasImage() && m.textOrEmpty().trimmed().isEmpty());
        }
        for (const QString &line : std::as_const(env.log))
            outcome.keyShown = outcome.keyShown || carriesKey(line);
        outcome.seen = seen.join(QStringLiteral(" | "));
        // Whatever is still on its way ends with the screen.
        state.stop();
    }
    // Any request at all to the second server means the redirect was followed.
    outcome.redirectFollowed = !elsewhere.requests.isEmpty();
    // Drops kept connections and cached credentials, so the next case does not start on a
    // connection this one left behind.
    Http::manager()->clearConnectionCache();
    return outcome;
}

} // namespace ReplyMutations
