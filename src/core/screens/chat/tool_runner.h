#pragma once

#include "engine/generator_result.h"

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ChatScreenState;

// The client's tools as the chat screen runs them: each takes the busy state of its session while
// it works, calls its generator, and applies the result to that session, whichever one is shown
// by then. The model starts them through the tool calls of an answer; the forms start three of
// them directly. `sessionId` empty means the session shown when the tool starts.
class ToolRunner : public QObject
{
    Q_OBJECT
public:
    /// What the tools of an answer made as a whole (a regenerated answer's new version) have
    /// put together so far.
    struct Collected
    {
        ChatMessages messages;
        bool answered = false; // something beyond progress lines came
    };
    /// Where a tool puts its messages: null for the conversation (as they come), else the
    /// answer being put together.
    using Collector = std::shared_ptr<Collected>;

    explicit ToolRunner(ChatScreenState *screen);

    /// Starts the tool one call of an answer of `sessionId` names, without waiting for it; a
    /// call for a tool the client does not have says so in the conversation. Throws
    /// ServiceCall::ShapeError on a call whose arguments cannot be read.
    void dispatch(const nlohmann::ordered_json &call, const QString &sessionId = QString());
    /// The tool calls of a regenerated answer: run one after another, holding the busy state of
    /// `sessionId` throughout; what they make (progress lines, results, pictures) then becomes
    /// the newest version of the answer shown in rows `first`..`row` (Conversation::addVersionTo).
    /// Progress lines alone, or a stop, leave the answer as it was. Throws as dispatch() does,
    /// before any of them starts.
    void dispatchAsVersion(const std::vector<nlohmann::ordered_json> &calls, const QString &sessionId,
                           int first, int row);

    QCoro::Task<> generateImage(QString prompt, QString style, QString resolution, int imageCount,
                                QString sessionId = QString(), Collector into = nullptr);
    QCoro::Task<> generateArticle(QString topic, QString keywords, QString tone, QString audience,
                                  QString style, QString model, QString sessionId = QString(),
                                  Collector into = nullptr);
    QCoro::Task<> generateQuiz(QString topic, QString audience, QString tone, QString structure,
                               QString sessionId = QString(), Collector into = nullptr);
    QCoro::Task<> generateWeather(QString place, QString sessionId = QString(), Collector into = nullptr);
    QCoro::Task<> generateNews(QString topic, QString language, QString sessionId = QString(),
                               Collector into = nullptr);
    /// Selects the model, announces the switch and puts the prompt into the composer; the prompt
    /// goes out at once only while nothing else keeps the screen busy. For a session no longer
    /// shown only the announcement is stored there.
    QCoro::Task<> switchModel(QString model, QString prompt, QString reason, QString sessionId = QString(),
                              Collector into = nullptr);
    QCoro::Task<> sendGuidance(QString sessionId = QString(), Collector into = nullptr);

    // The forms start their generators without waiting: each reports its own progress and
    // failures in the conversation after the form has closed.
    Q_INVOKABLE void startGenerateImage(const QString &prompt, const QString &style,
                                        const QString &resolution, int imageCount);
    Q_INVOKABLE void startGenerateQuiz(const QString &topic, const QString &audience,
                                       const QString &tone, const QString &structure);
    Q_INVOKABLE void startGenerateArticle(const QString &topic, const QString &keywords,
                                          const QString &tone, const QString &audience,
                                          const QString &style, const QString &model);

    /// How many tools started here are still running (a tool reads the key before it holds its
    /// session's busy state, so the busy state alone does not say that all have ended).
    int running() const { return m_running; }

private:
    /// One tool call, read: what starts it, and what its failure notice begins with.
    struct Prepared
    {
        std::function<QCoro::Task<>()> run;
        QString failurePrefix;
    };
    /// Reads `call` for `session` (throwing as dispatch() does); nullopt when the client has no
    /// such tool, which is then said in the conversation (or to `into`).
    std::optional<Prepared> prepare(const nlohmann::ordered_json &call, const QString &session, Collector into);
    QCoro::Task<> runAsVersion(std::vector<Prepared> tools, QString session, int first, int row, Collector into);
    /// A message of a tool: to `into`, else stored in the conversation of `session`.
    void put(const QString &session, ChatMessage message, const Collector &into);
    /// A progress line: to `into` (it is stored with the answer it precedes), else shown in the
    /// conversation and stored with the next message, or at once when `storedAtOnce`.
    void putProgress(const QString &session, ChatMessage message, const Collector &into, bool storedAtOnce = false);
    /// The stored key; nullopt after a notice when there is none or the store failed.
    QCoro::Task<std::optional<QString>> readKeyOrNotify(QString errorPrefix);
    void apply(const GeneratorResult &result, const QString &sessionId, const Collector &into);
    /// `sessionId`, or the session shown when it is empty.
    QString sessionOrShown(const QString &sessionId) const;
    bool isShown(const QString &sessionId) const;
    void start(QCoro::Task<> task, const QString &failurePrefix);
    /// `task`, counted in running() until it ends.
    QCoro::Task<> counted(QCoro::Task<> task);

    ChatScreenState *m_screen;
    int m_running = 0;
};
