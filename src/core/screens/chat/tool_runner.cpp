/*
 * Turns the tool calls of a model's answer into running coroutines and brings what they produce
 * into the conversation they belong to. prepare() reads a call's arguments and returns a deferred
 * run; dispatch() starts that at once, while dispatchAsVersion() runs several in turn and gathers
 * their messages into one new version of an answer. The tools hand their messages to put() and
 * putProgress(), which choose between the collector and the conversation. A coroutine may outlive
 * this object, so those that wait check a QPointer before they touch members again.
 */
#include "tool_runner.h"

#include "auth/auth_service.h"
#include "base/async.h"
#include "conversation/conversation.h"
#include "engine/article_generator.h"
#include "engine/chat_request.h"
#include "model/stored_texts.h"
#include "engine/guidance.h"
#include "engine/image_generator.h"
#include "engine/quiz_generator.h"
#include "engine/service_call.h"
#include "engine/weather_news.h"
#include "prompts/prompt_fields.h"
#include "screens/chat/chat_screen_state.h"
#include "screens/chat/composer_state.h"
#include "screens/chat/model_selection.h"

#include <QPointer>
#include <QScopeGuard>

using nlohmann::ordered_json;
using BusyGuard = ChatScreenState::BusyGuard;

ToolRunner::ToolRunner(ChatScreenState *screen) : QObject(screen), m_screen(screen) { }

// Wraps a task so that m_running covers its whole life. The scope guard lowers the count on a
// normal end and on an exception alike, and does nothing when the runner was destroyed while the
// task waited.
QCoro::Task<> ToolRunner::counted(QCoro::Task<> task)
{
    ++m_running;
    const auto ended = qScopeGuard([self = QPointer<ToolRunner>(this)] {
        if (self)
            --self->m_running;
    });
    co_await std::move(task);
}

// Starts a task nobody awaits. A failure that leaves the coroutine ends in reportFailure() with
// this prefix, so a tool may simply let an exception through.
void ToolRunner::start(QCoro::Task<> task, const QString &failurePrefix)
{
    Async::start(counted(std::move(task)), this,
                 [this, failurePrefix](const QString &failure) { m_screen->reportFailure(failurePrefix, failure); });
}

// The tools call this before their first co_await. The result is then fixed for the whole run,
// even if the user shows another conversation while the tool waits.
QString ToolRunner::sessionOrShown(const QString &sessionId) const
{
    return sessionId.isEmpty() ? m_screen->conversation()->sessionId() : sessionId;
}

// Compares with the conversation on screen at this moment, so ask again after a wait rather than
// keep the result.
bool ToolRunner::isShown(const QString &sessionId) const
{
    return sessionId == m_screen->conversation()->sessionId();
}

namespace {
// What to call a tool call the client cannot run: its type when that is not a function, else
// the function's name.
QString toolLabel(const ordered_json &call)
{
    // A type of "search" gives "search"; type "function" with the function name "foo" gives "foo";
    // a call that is no object gives "?". Each level is looked up with find() and checked for its
    // kind, so a malformed call still gets a label instead of an exception.
    if (call.is_object()) {
        const auto type = call.find("type");
        if (type != call.end() && type->is_string() && *type != "function")
            return QString::fromStdString(type->get<std::string>());
        const auto function = call.find("function");
        if (function != call.end() && function->is_object()) {
            const auto name = function->find("name");
            if (name != function->end() && name->is_string())
                return QString::fromStdString(name->get<std::string>());
        }
    }
    return QStringLiteral("?");
}
} // namespace

void ToolRunner::dispatch(const ordered_json &call, const QString &sessionId)
{
    // The null collector sends the tool's messages straight to the conversation. `tool` may go
    // away while the task still runs: the run lambda is no coroutine itself, and the tool
    // functions take their parameters by value.
    if (std::optional<Prepared> tool = prepare(call, sessionOrShown(sessionId), nullptr))
        start(tool->run(), tool->failurePrefix);
}

void ToolRunner::dispatchAsVersion(const std::vector<ordered_json> &calls, const QString &sessionId, int first,
                                   int row)
{
    // Resolved once, so that all the tools and the final version concern the same conversation.
    const QString session = sessionOrShown(sessionId);
    const Collector into = std::make_shared<Collected>();
    std::vector<Prepared> tools;
    for (const ordered_json &call : calls) {
        // All calls are prepared before the first one runs, so arguments that cannot be read throw
        // before any tool has started. A call that ToolCall::read() turns down adds no tool but
        // leaves its message in `into`, so a version can come about even with an empty `tools`.
        if (std::optional<Prepared> tool = prepare(call, session, into))
            tools.push_back(std::move(*tool));
    }
    start(runAsVersion(std::move(tools), session, first, row, into), tr("Sending failed: "));
}

QCoro::Task<> ToolRunner::runAsVersion(std::vector<Prepared> tools, QString session, int first, int row,
                                       Collector into)
{
    QPointer<ToolRunner> self(this);
    // Held until the answer has landed: nothing else is asked or appended in between, so the
    // rows of the answer stay where they are.
    const BusyGuard busy(m_screen, session);
    // Strictly one after another, which keeps the collected messages in the order of the calls. A
    // tool that fails is reported under its own prefix and the next one still runs.
    for (const Prepared &tool : tools) {
        try {
            co_await tool.run();
        } catch (const OperationStopped &) {
            // Leaving here also drops what earlier tools of this run had collected, as nothing
            // reaches the conversation before addVersionTo().
            co_return; // stopped by the user: the answer stays as it was
        } catch (const std::exception &error) {
            if (!self)
                co_return;
            m_screen->reportFailure(tool.failurePrefix, QString::fromUtf8(error.what()));
        }
        if (!self)
            co_return;
    }
    // Progress lines alone are no new answer: the tools failed, and their notices said why.
    if (!into->answered)
        co_return;
    // User messages at the end, with no answer after them, are cut off: bot, user, user becomes
    // bot, while user, bot stays whole.
    ChatMessages answer = std::move(into->messages);
    while (!answer.isEmpty() && answer.last().isUser())
        answer.removeLast();
    m_screen->conversation()->addVersionTo(session, first, row, std::move(answer));
}

// Takes a message that counts as an answer. With a collector it also sets `answered`, without
// which runAsVersion() throws the collected messages away.
void ToolRunner::put(const QString &session, ChatMessage message, const Collector &into)
{
    if (into) {
        into->messages.append(std::move(message));
        into->answered = true;
    } else {
        m_screen->conversation()->addMessageTo(session, std::move(message));
    }
}

// Takes a message that only announces work, so `answered` stays untouched. `storedAtOnce` matters
// only without a collector: it chooses between addMessageTo() and appendWithoutSaveTo().
void ToolRunner::putProgress(const QString &session, ChatMessage message, const Collector &into, bool storedAtOnce)
{
    if (into)
        into->messages.append(std::move(message));
    else if (storedAtOnce)
        m_screen->conversation()->addMessageTo(session, std::move(message));
    else
        m_screen->conversation()->appendWithoutSaveTo(session, std::move(message));
}

// Nothing is generated here: the returned lambda holds copies of the arguments, the session and
// the collector, and work begins when run() is called. A name added here needs its arguments read
// outside the lambda, so that a bad call still fails before anything runs.
std::optional<ToolRunner::Prepared> ToolRunner::prepare(const ordered_json &call, const QString &session,
                                                        Collector into)
{
    const std::optional<ToolCall> tool = ToolCall::read(call);
    if (!tool) {
        put(session, ChatMessage::bot(StoredTexts::unknownTool().arg(toolLabel(call))), into);
        return std::nullopt;
    }
    // The arguments are read here, before anything runs: a call that cannot be read throws now.
    const std::string &name = tool->name;
    if (name == "_sendGuidance") {
        return Prepared { [=, this] { return sendGuidance(session, into); }, tr("Showing the guide failed: ") };
    } else if (name == "_generateImage") {
        const QString prompt = tool->argument("prompt", "abstract art");
        const QString style = tool->argument("style", "realistic");
        const QString resolution = tool->argument("resolution", "512x512");
        // A tool call asks for a single picture; other counts come through startGenerateImage() or
        // from an article's image requests.
        return Prepared { [=, this] { return generateImage(prompt, style, resolution, 1, session, into); },
                          tr("Image generation failed: ") };
    } else if (name == "_generateArticle") {
        const QString topic = tool->argument("topic", "technology");
        const QString keywords = tool->argument("keywords", "technology, gadgets");
        const QString tone = tool->argument("tone", "neutral");
        const QString audience = tool->argument("audience", "general");
        const QString style = tool->argument("style", "informative");
        // Read now rather than when the tool runs, so a _switchModel call earlier in the same list
        // does not change the article's model.
        const QString model = m_screen->selection()->selectedModel();
        // The prompt fields get what the model sent, not the defaults.
        PromptFields *fields = m_screen->promptFields();
        // With only the topic "bees" sent, the article is asked for with the keywords "technology,
        // gadgets", while the keyword field is set to "".
        fields->setTopic(tool->argument("topic", ""));
        fields->setKeyword(tool->argument("keywords", ""));
        fields->setTarget(tool->argument("audience", ""));
        fields->setTone(tool->argument("tone", ""));
        return Prepared { [=, this] { return generateArticle(topic, keywords, tone, audience, style, model, session, into); },
                          tr("Error generating article: ") };
    } else if (name == "_generateQuiz") {
        const QString topic = tool->argument("topic", "science");
        const QString audience = tool->argument("audience", "students");
        const QString tone = tool->argument("tone", "educational");
        const QString structure = tool->argument("structure", "multiple-choice");
        return Prepared { [=, this] { return generateQuiz(topic, audience, tone, structure, session, into); },
                          tr("Error generating quiz: ") };
    } else if (name == "_generateNews") {
        const QString topic = tool->argument("topic", "technology");
        const QString language = tool->argument("language", "en");
        return Prepared { [=, this] { return generateNews(topic, language, session, into); }, tr("Error fetching news: ") };
    } else if (name == "_generateWeather") {
        const QString place = tool->argument("q", "New York");
        return Prepared { [=, this] { return generateWeather(place, session, into); }, tr("Error fetching weather: ") };
    } else if (name == "_switchModel") {
        const QString model = tool->argument("model", "gpt-4o-mini");
        const QString prompt = tool->argument("prompt", "Hello, how can I help you?");
        const QString reason = tool->argument("reason", "Better suited for this type of request");
        return Prepared { [=, this] { return switchModel(model, prompt, reason, session, into); },
                          tr("Switching the model failed: ") };
    }
    return std::nullopt;
}

// An empty result means the key could not be read, there is none, or the runner is gone. The user
// has been told in the first two cases, so callers just stop, but they must check their own
// QPointer too before using members.
QCoro::Task<std::optional<QString>> ToolRunner::readKeyOrNotify(QString errorPrefix)
{
    QPointer<ToolRunner> self(this);
    std::optional<QString> apiKey;
    try {
        apiKey = co_await AuthService::getApiKey();
    } catch (const std::exception &error) {
        if (self)
            m_screen->showNotice(errorPrefix + ServiceCall::describe(error));
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    if (!apiKey)
        m_screen->showNotice(tr("No API key found. Please log in again."));
    co_return apiKey;
}

// The parts of a result are independent: one that brings messages may also carry a notice or ask
// for a new sign-in. Only the messages follow `into`; notices and requests go to the screen at
// once, also while a version is being collected.
void ToolRunner::apply(const GeneratorResult &result, const QString &sessionId, const Collector &into)
{
    for (const ChatMessage &message : result.messages)
        put(sessionId, message, into);
    if (!result.notice.isEmpty())
        m_screen->showNotice(result.notice);
    if (result.keyRefused)
        m_screen->requestSignInAgain();
    if (!result.keySettingNotice.isEmpty())
        m_screen->requestKeySettingCheck(result.keySettingNotice);
}

QCoro::Task<> ToolRunner::generateImage(QString prompt, QString style, QString resolution, int imageCount,
                                        QString sessionId, Collector into)
{
    QPointer<ToolRunner> self(this);
    // Fixed before the key is awaited, as the conversation shown may change during that wait.
    const QString session = sessionOrShown(sessionId);
    // A failing key store ends the operation; its caller shows why.
    const std::optional<QString> apiKey = co_await AuthService::getApiKey();
    if (!self)
        co_return;
    if (!apiKey) {
        m_screen->showNotice(tr("No API key found. Please log in again."));
        co_return;
    }
    // Taken only once there is a key, so a run that ends for want of one never marks the
    // conversation busy. It is released on every way out, exceptions included.
    const BusyGuard busy(m_screen, session);
    if (isShown(session))
        m_screen->setShowSuggestions(false);
    // Named, not temporaries: g++ 12 destroys a braced temporary passed to a coroutine twice.
    const ServiceClient client(*apiKey, m_screen->stopHandle(session));
    ImageGenerator::Request request;
    request.prompt = prompt;
    request.style = style;
    request.resolution = resolution;
    request.imageCount = imageCount;
    const GeneratorResult result = co_await ImageGenerator::generate(client, request);
    // The runner is a child of the screen and goes with it, so this one check stands for m_screen
    // as well.
    if (self)
        apply(result, session, into);
}

QCoro::Task<> ToolRunner::generateArticle(QString topic, QString keywords, QString tone,
                                          QString audience, QString style, QString model, QString sessionId,
                                          Collector into)
{
    QPointer<ToolRunner> self(this);
    const QString session = sessionOrShown(sessionId);
    const std::optional<QString> apiKey = co_await readKeyOrNotify(tr("Error generating article: "));
    if (!self || !apiKey)
        co_return;
    const ArticleGenerator::Request request { topic, keywords, tone, audience, style, model, session };
    // Held until the pictures are done too. generateImage() takes a guard of its own for the same
    // session meanwhile, so guards have to nest.
    const BusyGuard busy(m_screen, session);
    // Put before the service is asked, so the line shows while the article is being written and
    // stands ahead of it.
    putProgress(session, ArticleGenerator::progressMessage(request), into);
    if (isShown(session))
        m_screen->setShowSuggestions(false);

    const ServiceClient client(*apiKey, m_screen->stopHandle(session));
    ArticleGenerator::Result result = co_await ArticleGenerator::generate(client, request);
    if (!self)
        co_return;
    // The article's text goes in before its pictures are begun, so it can be read while they are
    // made and stays if one of them fails.
    apply(result.article, session, into);
    // One after another, in the order of the tool calls.
    for (const ImageGenerator::Request &image : std::as_const(result.images)) {
        // An exception from a picture leaves this function as well: the remaining pictures and the
        // notice below are skipped, and the caller reports it under the article's prefix.
        co_await generateImage(image.prompt, image.style, image.resolution, image.imageCount, session, into);
        if (!self)
            co_return;
    }
    if (!result.failureAfterImages.isEmpty())
        m_screen->showNotice(result.failureAfterImages);
}

QCoro::Task<> ToolRunner::generateQuiz(QString topic, QString audience, QString tone, QString structure,
                                       QString sessionId, Collector into)
{
    QPointer<ToolRunner> self(this);
    const QString session = sessionOrShown(sessionId);
    const std::optional<QString> apiKey = co_await readKeyOrNotify(tr("Error generating quiz: "));
    if (!self || !apiKey)
        co_return;
    // The model is read here, after the wait for the key, so a selection changed in the meantime
    // counts.
    const QuizGenerator::Request request { topic,
                                           audience,
                                           tone,
                                           structure,
                                           m_screen->selection()->selectedModel(),
                                           session };
    const BusyGuard busy(m_screen, session);
    putProgress(session, QuizGenerator::progressMessage(request), into);
    if (isShown(session))
        m_screen->setShowSuggestions(false);
    const ServiceClient client(*apiKey, m_screen->stopHandle(session));
    const GeneratorResult result = co_await QuizGenerator::generate(client, request);
    if (self)
        apply(result, session, into);
}

QCoro::Task<> ToolRunner::generateWeather(QString place, QString sessionId, Collector into)
{
    QPointer<ToolRunner> self(this);
    const QString session = sessionOrShown(sessionId);
    // No key is read for the weather, so the conversation is busy from the start.
    const BusyGuard busy(m_screen, session);
    putProgress(session, WeatherGenerator::progressMessage(place), into);
    if (isShown(session))
        m_screen->setShowSuggestions(false);
    const GeneratorResult result = co_await WeatherGenerator::generate(place, m_screen->stopHandle(session));
    if (self)
        apply(result, session, into);
}

QCoro::Task<> ToolRunner::generateNews(QString topic, QString language, QString sessionId, Collector into)
{
    QPointer<ToolRunner> self(this);
    const QString session = sessionOrShown(sessionId);
    // The only progress line passed with storedAtOnce set: without a collector it goes through
    // addMessageTo(), unlike those of the other tools.
    putProgress(session, NewsGenerator::progressMessage(topic, language), into, true);
    const BusyGuard busy(m_screen, session);
    if (isShown(session))
        m_screen->setShowSuggestions(false);
    const GeneratorResult result =
        co_await NewsGenerator::generate(topic, language, m_screen->stopHandle(session));
    if (self)
        apply(result, session, into);
}

QCoro::Task<> ToolRunner::switchModel(QString model, QString prompt, QString reason, QString sessionId,
                                      Collector into)
{
    const QString session = sessionOrShown(sessionId);
    // The announcement goes to the conversation that asked, shown or not; only the steps after it
    // depend on the screen.
    put(session, ChatMessage::markdown(Guidance::switchAnnouncement(model, reason)), into);
    // The selectors and the composer belong to the conversation on screen.
    if (!isShown(session))
        co_return;
    // The model is set before the message is sent, so the prompt goes to the new one. This
    // function takes no BusyGuard, which would make its own trySendMessage() be refused; within
    // runAsVersion() the guard held there has that effect, and the prompt waits in the composer.
    m_screen->selection()->setSelectedModel(model);
    m_screen->composer()->setText(prompt);
    // Refused (the prompt stays in the composer) while anything keeps the screen busy.
    m_screen->trySendMessage();
}

QCoro::Task<> ToolRunner::sendGuidance(QString sessionId, Collector into)
{
    const QString session = sessionOrShown(sessionId);
    const BusyGuard busy(m_screen, session);
    if (isShown(session))
        m_screen->setShowSuggestions(false);
    put(session, ChatMessage::markdown(Guidance::text()), into);
    // Nothing is awaited here; this statement is what makes the function a coroutine and gives the
    // caller its task.
    co_return;
}

// The start functions skip prepare(): their values come from the caller, not from a model's tool
// call, and no defaults are filled in. The prefix given here is also what a failing key store is
// reported under, as generateImage() lets that exception through.
void ToolRunner::startGenerateImage(const QString &prompt, const QString &style,
                                    const QString &resolution, int imageCount)
{
    start(generateImage(prompt, style, resolution, imageCount), tr("Image generation failed: "));
}

void ToolRunner::startGenerateQuiz(const QString &topic, const QString &audience,
                                   const QString &tone, const QString &structure)
{
    start(generateQuiz(topic, audience, tone, structure), tr("Error generating quiz: "));
}

// Unlike the _generateArticle call, this takes the model from the caller and leaves the prompt
// fields alone.
void ToolRunner::startGenerateArticle(const QString &topic, const QString &keywords,
                                      const QString &tone, const QString &audience,
                                      const QString &style, const QString &model)
{
    start(generateArticle(topic, keywords, tone, audience, style, model), tr("Error generating article: "));
}
