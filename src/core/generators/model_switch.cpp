#include "chat/chat_screen_state.h"

QCoro::Task<> ChatScreenState::switchModel(QString, QString, QString) { co_return; }
QCoro::Task<> ChatScreenState::sendGuidance() { co_return; }
