#include "quick_ask_state.h"

#include "base/async.h"
#include "settings/known_secrets.h"
#include "base/logging.h"
#include "conversation/conversation.h"
#include "screens/chat/chat_screen_state.h"
#include "screens/sign_in/sign_in_screen_state.h"
#include "screens/chat/composer_state.h"
#include "screens/chat/streaming_answer.h"

#include <QCoreApplication>
#include <QTimer>

#include <qcorotimer.h>

QuickAskState *QuickAskState::instance()
{
    static auto *state = new QuickAskState(QCoreApplication::instance());
    return state;
}

QuickAskState::QuickAskState(QObject *parent) : QObject(parent) { }

QuickAskState::~QuickAskState()
{
    delete m_relay;
}

void QuickAskState::setQuestion(const QString &question)
{
    if (m_question == question)
        return;
    m_question = question;
    Q_EMIT questionChanged();
}

void QuickAskState::setAnswer(const QString &answer)
{
    if (m_answer == answer)
        return;
    m_answer = answer;
    Q_EMIT answerChanged();
}

void QuickAskState::setStatus(const QString &status)
{
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void QuickAskState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void QuickAskState::setSessionId(const QString &id)
{
    if (m_sessionId == id)
        return;
    m_sessionId = id;
    Q_EMIT sessionIdChanged();
}

void QuickAskState::setAsked(const QString &asked)
{
    if (m_asked == asked)
        return;
    m_asked = asked;
    Q_EMIT askedChanged();
}

void QuickAskState::reset()
{
    // An answer still on its way keeps going in the chat screen, which stores it; this window
    // only stops following it.
    delete m_relay;
    ++m_opening;
    setQuestion(QString());
    setAsked(QString());
    setAnswer(QString());
    setStatus(QString());
    setSessionId(QString());
    setBusy(false);
}

void QuickAskState::send()
{
    const QString text = m_question.trimmed();
    if (text.isEmpty() || m_busy)
        return;
    Async::start(ask(text), this, [this](const QString &failure) {
        setBusy(false);
        setStatus(tr("Asking failed: %1").arg(KeyMask::maskKnown(failure)));
    });
}

QCoro::Task<> QuickAskState::ask(QString text)
{
    QPointer<QuickAskState> self(this);
    // A reopened window starts afresh: what is left of an earlier opening's question only ends.
    const quint64 opening = m_opening;
    const auto current = [&self, opening] { return self && self->m_opening == opening; };
    setBusy(true);
    // A start made for this window may still be reading the key: its chat screen comes soon.
    // Once the sign-in screen is up, no chat screen comes without the user.
    for (int waited = 0; !ChatScreenState::shown() && !SignInScreenState::shown() && waited < 100; ++waited) {
        QTimer tick;
        tick.setSingleShot(true);
        tick.start(100);
        co_await tick;
        if (!current())
            co_return;
    }
    QPointer<ChatScreenState> screen(ChatScreenState::shown());
    if (!screen) {
        setBusy(false);
        setStatus(tr("Sign in to Quillmate first: Ctrl+Enter opens its window."));
        co_return;
    }
    setStatus(QString());
    setAsked(text);
    setAnswer(QString());
    setQuestion(QString());
    Conversation *conversation = screen->conversation();
    // The chat screen asks in the conversation it shows: this opening's, opened there first.
    if (m_sessionId.isEmpty())
        co_await screen->startNewSession();
    else if (conversation->sessionId() != m_sessionId)
        co_await screen->loadSession(m_sessionId);
    if (!current())
        co_return;
    if (!screen || (!m_sessionId.isEmpty() && conversation->sessionId() != m_sessionId)) {
        setBusy(false);
        setStatus(tr("The conversation could not be opened."));
        co_return;
    }
    setSessionId(conversation->sessionId());
    follow(screen);
    if (screen->isBusy(m_sessionId)) {
        // Something else is already being answered there (the main window was used meanwhile).
        setBusy(false);
        setQuestion(text);
        setStatus(tr("An answer is still on its way in this conversation: try again in a moment."));
        co_return;
    }
    qCDebug(lcChat) << "quick-ask: asking in" << m_sessionId;
    co_await screen->sendText(text);
    if (current())
        setBusy(false);
}

void QuickAskState::follow(ChatScreenState *screen)
{
    delete m_relay;
    m_relay = new QObject(this);
    const QString sessionId = m_sessionId;
    connect(screen->streamingAnswer(), &StreamingAnswer::pieceArrived, m_relay,
            [this, sessionId](const QString &session, const QString &piece) {
                if (session == sessionId)
                    setAnswer(m_answer + piece);
            });
    connect(screen->conversation(), &Conversation::messageAdded, m_relay,
            [this, sessionId](const QString &session, const ChatMessage &message, bool stored) {
                if (session == sessionId)
                    messageArrived(message, stored);
            });
    for (auto notice : { &ChatScreenState::noticeRequested, &ChatScreenState::retryNoticeRequested,
                         &ChatScreenState::signInAgainRequested, &ChatScreenState::keySettingCheckRequested })
        connect(screen, notice, m_relay, [this](const QString &text) { setStatus(text); });
}

void QuickAskState::messageArrived(const ChatMessage &message, bool stored)
{
    if (message.isUser())
        return;
    if (!stored) {
        // A progress line of a tool ("Generating image..."): said, not kept.
        setStatus(message.textOrEmpty());
        return;
    }
    setStatus(QString());
    if (message.image && !message.text) {
        setAnswer(tr("The answer is a picture: Ctrl+Enter shows it in the main window."));
        return;
    }
    // The stored answer replaces the streamed text: it is what the conversation keeps.
    setAnswer(message.textOrEmpty());
}

void QuickAskState::openInMainWindow()
{
    if (ChatScreenState *screen = ChatScreenState::shown()) {
        if (!m_sessionId.isEmpty() && screen->conversation()->sessionId() != m_sessionId)
            screen->startLoadSession(m_sessionId);
        // A line not sent yet is not lost: the main window's composer takes it.
        if (const QString pending = m_question.trimmed(); !pending.isEmpty()) {
            screen->composer()->setText(pending);
            setQuestion(QString());
        }
    }
    Q_EMIT mainWindowRequested(m_sessionId);
}

void QuickAskState::close()
{
    Q_EMIT closed();
}
