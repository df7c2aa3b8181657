#include "chat/chat_screen_state.h"

QCoro::Task<> ChatScreenState::generateImage(QString, QString, QString, int) { co_return; }
