#include "chat/chat_screen_state.h"

QCoro::Task<> ChatScreenState::downloadImage(QString) { co_return; }
void ChatScreenState::startDownloadImage(const QString &) { }
