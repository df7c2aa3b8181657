#include "chat/chat_screen_state.h"

QCoro::Task<> ChatScreenState::generateNews(QString, QString) { co_return; }
