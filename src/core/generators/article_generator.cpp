#include "chat/chat_screen_state.h"

QCoro::Task<> ChatScreenState::generateArticle(QString, QString, QString, QString, QString, QString) { co_return; }
