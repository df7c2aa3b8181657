#include "chat/chat_screen_state.h"

QCoro::Task<> ChatScreenState::submitReport(QString, QString) { co_return; }
void ChatScreenState::startSubmitReport(const QString &, const QString &) { }
