#include "chat/chat_screen_state.h"

QCoro::Task<> ChatScreenState::handleAttachment() { co_return; }
void ChatScreenState::startHandleAttachment() { }
void ChatScreenState::clearAttachment() { setAttachedFile(std::nullopt); }
QCoro::Task<> ChatScreenState::toggleListening() { co_return; }
void ChatScreenState::startToggleListening() { }
