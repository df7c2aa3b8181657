#include "chat/chat_screen_state.h"

void ChatScreenState::startGenerateImage(const QString &, const QString &, const QString &, int) { }
void ChatScreenState::startGenerateQuiz(const QString &, const QString &, const QString &, const QString &) { }
void ChatScreenState::startGenerateArticle(const QString &, const QString &, const QString &, const QString &, const QString &, const QString &) { }
