// The chat screen's frame: start-up, shutdown, the session drawer and the selectors.
#include "chat/chat_screen_state.h"

#include "app/navigator.h"
#include "auth/auth_service.h"
#include "auth/helper.h"
#include "platform/text_to_speech.h"
#include "storage/chat_storage.h"

#include <QPointer>

namespace {
const QString kNewChatTitle = QStringLiteral("New Chat");

// Runs an operation nobody waits for. Store and engine failures end the operation where they
// happen and are not reported.
QCoro::Task<> detached(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}
} // namespace

void ChatScreenState::initState()
{
    // Each runs until its first wait; none waits for the one before.
    detached(checkApiKey());
    detached(loadAllSessions());
    detached(checkForReviewPrompt());
    detached(initTts());
}

void ChatScreenState::dispose()
{
    TextToSpeech *tts = TextToSpeech::instance();
    if (!tts)
        return;
    detached(tts->stop());
    detached(tts->pause());
}

QCoro::Task<> ChatScreenState::checkApiKey()
{
    const int token = m_screenToken;
    const std::optional<QString> key = co_await AuthService::getApiKey();
    // Only an absent key leaves the chat; an empty stored key counts as present.
    if (!key && Navigator::instance()->isShown(token))
        Navigator::instance()->showSignIn();
}

QCoro::Task<> ChatScreenState::loadAllSessions()
{
    QPointer<ChatScreenState> self(this);
    const QStringList ids = co_await ChatStorage::getAllSessions();
    if (self)
        setSessionIds(ids);
}

QCoro::Task<> ChatScreenState::initTts()
{
    QPointer<TextToSpeech> tts(TextToSpeech::instance());
    if (!tts)
        co_return;
    QPointer<ChatScreenState> self(this);
    co_await tts->setLanguage(QStringLiteral("en-US"));
    if (!tts)
        co_return;
    co_await tts->setPitch(1.0);
    if (!tts)
        co_return;
    co_await tts->setSpeechRate(0.5);
    if (!self || !tts || m_speechInitialised)
        co_return;
    m_speechInitialised = true;
    connect(tts, &TextToSpeech::finished, this, [this] { setIsSpeaking(false); });
}

QCoro::Task<> ChatScreenState::startNewSession()
{
    QPointer<ChatScreenState> self(this);
    const QString id = newSessionId();
    setChatSessionId(id);
    replaceMessages({});
    setShowSuggestions(true);
    co_await ChatStorage::saveSession(id, {}, kNewChatTitle);
    if (!self)
        co_return;
    co_await loadAllSessions();
}

QCoro::Task<> ChatScreenState::loadSession(QString sessionId)
{
    QPointer<ChatScreenState> self(this);
    ChatMessages messages = co_await ChatStorage::loadSession(sessionId);
    const QString title = co_await ChatStorage::getSessionTitle(sessionId);
    if (!self)
        co_return;
    setChatSessionId(sessionId);
    replaceMessages(std::move(messages));
    setSessionTitle(sessionId, title);
    setShowSuggestions(false);
}

QCoro::Task<> ChatScreenState::clearChats()
{
    QPointer<ChatScreenState> self(this);
    co_await ChatStorage::clearSession(m_chatSessionId);
    if (!self)
        co_return;
    co_await loadAllSessions();
    if (!self)
        co_return;
    replaceMessages({});
}

QString ChatScreenState::sessionTitle(const QString &sessionId)
{
    const auto known = m_sessionTitles.constFind(sessionId);
    if (known != m_sessionTitles.constEnd())
        return *known;
    if (!m_titleReads.contains(sessionId)) {
        m_titleReads.insert(sessionId, true);
        // The stored title is read afresh every time a row asks and is not remembered.
        [](QPointer<ChatScreenState> self, QString id) -> QCoro::Task<> {
            QString title = kNewChatTitle;
            try {
                title = co_await ChatStorage::getSessionTitle(id);
            } catch (...) {
                // An unreadable document keeps the row at "New Chat".
            }
            if (!self)
                co_return;
            // Queued: the store may answer before the row has taken "New Chat" from this call.
            QMetaObject::invokeMethod(
                self.data(),
                [self, id, title] {
                    if (!self)
                        return;
                    self->m_titleReads.remove(id);
                    Q_EMIT self->sessionTitleLoaded(id, title.isEmpty() ? kNewChatTitle : title);
                },
                Qt::QueuedConnection);
        }(QPointer<ChatScreenState>(this), sessionId);
    }
    return kNewChatTitle;
}

void ChatScreenState::chooseMode(const QString &key)
{
    setSelectedMode(key);
    if (m_selectedMode == QLatin1String("aiArticle"))
        Q_EMIT articleModalRequested();
    else if (m_selectedMode == QLatin1String("aiQuiz"))
        Q_EMIT quizModalRequested();
    else if (m_selectedMode == QLatin1String("aiImage"))
        Q_EMIT imageModalRequested();
}

void ChatScreenState::startNewSessionConfirmed()
{
    detached(startNewSession());
}

void ChatScreenState::startLoadSession(const QString &sessionId)
{
    // A session the store cannot read leaves the current one as it is.
    detached(loadSession(sessionId));
}

void ChatScreenState::startClearChats()
{
    detached(clearChats());
}

void ChatScreenState::logout()
{
    detached(Helper::logout(m_screenToken));
}
