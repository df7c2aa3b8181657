#include "chat/chat_screen_state.h"

// The forms start their generators without waiting: each generator reports its own progress and
// failures in the conversation after the form has closed.

void ChatScreenState::startGenerateImage(const QString &prompt, const QString &style,
                                         const QString &resolution, int imageCount)
{
    generateImage(prompt, style, resolution, imageCount);
}

void ChatScreenState::startGenerateQuiz(const QString &topic, const QString &audience,
                                        const QString &tone, const QString &structure)
{
    generateQuiz(topic, audience, tone, structure);
}

void ChatScreenState::startGenerateArticle(const QString &topic, const QString &keywords,
                                           const QString &tone, const QString &audience,
                                           const QString &style, const QString &model)
{
    generateArticle(topic, keywords, tone, audience, style, model);
}
