#include "chat/chat_screen_state.h"

void ChatScreenState::sendPredefinedMessage(const QString &) { }
void ChatScreenState::editMessage(int) { }
void ChatScreenState::copyMessage(int) { }
void ChatScreenState::shareMessage(int) { }
void ChatScreenState::toggleViewMode(int) { }
void ChatScreenState::speakMessage(int) { }
void ChatScreenState::likeMessage(int) { }
void ChatScreenState::dislikeMessage(int) { }
void ChatScreenState::reportMessage(int) { }
QString ChatScreenState::copyCleaning(const QString &text, bool) { return text; }
QString ChatScreenState::speechCleaning(const QString &text) { return text; }
