#include "chat/chat_screen_state.h"

QCoro::Task<> ChatScreenState::checkForReviewPrompt() { co_return; }
