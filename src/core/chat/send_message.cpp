#include "chat/chat_screen_state.h"

QCoro::Task<> ChatScreenState::sendMessage() { co_return; }
QCoro::Task<nlohmann::json> ChatScreenState::openAiChat(QString, QString, std::optional<QString>) { co_return nlohmann::json(); }
void ChatScreenState::startSendMessage() { sendMessage(); }
