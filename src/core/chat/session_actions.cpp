#include "chat/chat_screen_state.h"

void ChatScreenState::initState() { }
void ChatScreenState::dispose() { }
QCoro::Task<> ChatScreenState::checkApiKey() { co_return; }
QCoro::Task<> ChatScreenState::loadAllSessions() { co_return; }
QCoro::Task<> ChatScreenState::initTts() { co_return; }
QCoro::Task<> ChatScreenState::startNewSession() { co_return; }
QCoro::Task<> ChatScreenState::loadSession(QString) { co_return; }
QCoro::Task<> ChatScreenState::clearChats() { co_return; }
QString ChatScreenState::sessionTitle(const QString &) { return QStringLiteral("New Chat"); }
void ChatScreenState::chooseMode(const QString &key) { setSelectedMode(key); }
void ChatScreenState::startNewSessionConfirmed() { }
void ChatScreenState::startLoadSession(const QString &) { }
void ChatScreenState::startClearChats() { }
void ChatScreenState::logout() { }
