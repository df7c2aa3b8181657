#include "chat/chat_screen_state.h"

QCoro::Task<> ChatScreenState::generateWeather(QString) { co_return; }
