#include "chat/chat_screen_state.h"

QCoro::Task<> ChatScreenState::generateQuiz(QString, QString, QString, QString) { co_return; }
