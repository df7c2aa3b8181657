#pragma once

#include "engine/generator_result.h"

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <optional>

class ChatScreenState;

// The client's tools as the chat screen runs them: each takes the screen's busy state while it
// works, calls its generator, and applies the result to the conversation. The model starts them
// through the tool calls of an answer; the forms start three of them directly.
class ToolRunner : public QObject
{
    Q_OBJECT
public:
    explicit ToolRunner(ChatScreenState *screen);

    /// Starts the tool one call of an answer names, without waiting for it. Throws
    /// ServiceCall::ShapeError on a call whose arguments cannot be read.
    void dispatch(const nlohmann::ordered_json &call);

    QCoro::Task<> generateImage(QString prompt, QString style, QString resolution, int imageCount);
    QCoro::Task<> generateArticle(QString topic, QString keywords, QString tone, QString audience,
                                  QString style, QString model);
    QCoro::Task<> generateQuiz(QString topic, QString audience, QString tone, QString structure);
    QCoro::Task<> generateWeather(QString place);
    QCoro::Task<> generateNews(QString topic, QString language);
    /// Selects the model, announces the switch and puts the prompt into the composer; the prompt
    /// goes out at once only while nothing else keeps the screen busy.
    QCoro::Task<> switchModel(QString model, QString prompt, QString reason);
    QCoro::Task<> sendGuidance();

    // The forms start their generators without waiting: each reports its own progress and
    // failures in the conversation after the form has closed.
    Q_INVOKABLE void startGenerateImage(const QString &prompt, const QString &style,
                                        const QString &resolution, int imageCount);
    Q_INVOKABLE void startGenerateQuiz(const QString &topic, const QString &audience,
                                       const QString &tone, const QString &structure);
    Q_INVOKABLE void startGenerateArticle(const QString &topic, const QString &keywords,
                                          const QString &tone, const QString &audience,
                                          const QString &style, const QString &model);

private:
    /// The stored key; nullopt after a notice when there is none or the store failed.
    QCoro::Task<std::optional<QString>> readKeyOrNotify(QString errorPrefix);
    void apply(const GeneratorResult &result);
    void start(QCoro::Task<> task, const QString &failurePrefix);

    ChatScreenState *m_screen;
};
