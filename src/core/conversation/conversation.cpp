/*
 * Holds the session on screen and stores its messages, while answers for a session no longer shown
 * go straight into that session's stored copy. Most changes to the shown session go through the
 * message model first and then start a background save of the whole list. Answers name the session
 * that asked: an empty or current id leads to the model, another id to a static coroutine that
 * loads, changes and saves that session. Opening, starting and clearing are coroutines too, so
 * after a wait they check that the object still exists before using it, and a counter decides
 * which of several opens takes effect.
 */
#include "conversation.h"

#include "base/async.h"
#include "base/logging.h"
#include "conversation/session_ids.h"
#include "model/answer_versions.h"
#include "storage/chat_storage.h"

#include <QPointer>

#include <chrono>

Conversation::Conversation(QObject *parent)
    : QObject(parent)
    , m_messages(new MessageListModel(this))
    , m_sessions(new SessionListModel(this))
    , m_library(new SessionLibrary(this))
    , m_sessionId(newSessionId())
{
    // The first id is set in the initialiser list without sessionIdChanged, so the list has to be
    // told here.
    m_sessions->setCurrentId(m_sessionId);
    // Connected ahead of titleChanged: slots run in connection order, so the list already has the
    // new current id when listeners ask for the title.
    connect(this, &Conversation::sessionIdChanged, m_sessions, [this] { m_sessions->setCurrentId(m_sessionId); });
    // The title follows the session shown and whatever changes the list's titles (a rename, the
    // first message titling a new session, a reload).
    connect(this, &Conversation::sessionIdChanged, this, &Conversation::titleChanged);
    connect(m_sessions, &QAbstractItemModel::dataChanged, this, &Conversation::titleChanged);
    connect(m_sessions, &QAbstractItemModel::modelReset, this, &Conversation::titleChanged);
    connect(m_sessions, &QAbstractItemModel::rowsInserted, this, &Conversation::titleChanged);
    connect(m_sessions, &QAbstractItemModel::rowsRemoved, this, &Conversation::titleChanged);
}

QString Conversation::title() const
{
    return m_sessions->shownTitle(m_sessionId);
}

QString Conversation::newSessionId()
{
    return SessionIds::next();
}

// Up to 20 units come back unchanged. Of 25 units the first 20 are kept; if the unit at index 19
// opens a surrogate pair, the cut moves to 19 and the pair is dropped whole.
QString Conversation::titleFromText(const QString &text)
{
    constexpr int kTitleUnits = 20;
    if (text.size() <= kTitleUnits)
        return text;
    int cut = kTitleUnits;
    // Never leave half of a surrogate pair at the end: cut before the pair instead.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

void Conversation::setSessionId(const QString &id)
{
    ++m_openGeneration; // a session chosen now outdates any open still parsing
    // The counter has moved by now even if the id is the same, so choosing the shown session again
    // still cancels an open in progress.
    if (m_sessionId == id)
        return;
    m_sessionId = id;
    Q_EMIT sessionIdChanged();
}

void Conversation::addMessage(ChatMessage message)
{
    // Both values are read before the message is moved into the model.
    const bool isUser = message.isUser();
    const QString text = message.textOrEmpty();
    Q_EMIT messageAdded(m_sessionId, message, true);
    m_messages->append(std::move(message));

    // Only the first user text gives a title: later ones find it known, and an answer never sets
    // one. This comes before save(), which writes the title along with the messages.
    if (isUser && !m_sessions->hasKnownTitle(m_sessionId)) {
        m_sessions->setKnownTitle(m_sessionId, titleFromText(text));
        // A session not listed yet changes no row of the list: the header learns it here.
        Q_EMIT titleChanged();
    }
    save();
    Q_EMIT scrollToEndRequested();
}

void Conversation::save()
{
    const QString title = m_sessions->hasKnownTitle(m_sessionId)
        ? m_sessions->knownTitle(m_sessionId)
        : QString::fromLatin1(SessionListModel::kUntitled);

    // Not awaited: the store keeps saves in order and writes off the UI thread. A failed save
    // is logged; the next append saves the whole list again.
    Async::start(ChatStorage::saveSession(m_sessionId, m_messages->list(), title), this,
                 [](const QString &failure) {
                     qCWarning(lcStorage).noquote() << "Saving the session failed:" << failure;
                 });
}

// Changes a copy and hands it to replace(), so the view hears of it. Clearing a mark that is not
// there returns early and costs no save.
void Conversation::setEnded(int row, const char *how)
{
    if (!m_messages->isValidRow(row))
        return;
    ChatMessage message = m_messages->at(row);
    if (how)
        message.setEnded(how);
    else if (!message.extra.contains(ChatMessage::kEnded))
        return;
    else
        message.extra.erase(ChatMessage::kEnded);
    m_messages->replace(row, std::move(message));
    save();
}

void Conversation::removeLastMessage()
{
    if (m_messages->rowCount() == 0)
        return;
    m_messages->removeLast();
    save();
}

namespace {
// Whether the answer shown in rows `first`..`row` of `messages` can take a new version.
bool takesVersion(const ChatMessages &messages, int first, int row)
{
    // The range is tested before at(row) reads the message, so the order of these conditions
    // matters.
    return first >= 0 && first <= row && row < messages.size() && !messages.at(row).isUser()
        && AnswerVersions::canAdd(messages.at(row));
}
} // namespace

void Conversation::addVersionTo(const QString &sessionId, int row, ChatMessage answer)
{
    addVersionTo(sessionId, row, row, { std::move(answer) });
}

void Conversation::addVersionTo(const QString &sessionId, int first, int row, ChatMessages answer)
{
    if (answer.isEmpty())
        return;
    // The model holds only the shown session's rows; for another session, first and row refer to
    // its stored list.
    if (!sessionId.isEmpty() && sessionId != m_sessionId) {
        Async::start(addVersionToStoredSession(sessionId, first, row, std::move(answer)), this,
                     [](const QString &failure) {
                         qCWarning(lcStorage).noquote() << "Saving an answer to its session failed:" << failure;
                     });
        return;
    }
    // The rows may have changed while the answer was being made, so they are checked now. A
    // negative result from addVersion() means nothing was changed, so the messages can still be
    // appended; addMessage() saves and scrolls by itself, hence the return.
    if (!takesVersion(m_messages->list(), first, row) || m_messages->addVersion(first, row, answer) < 0) {
        for (ChatMessage &message : answer)
            addMessage(std::move(message));
        return;
    }
    save();
    Q_EMIT scrollToEndRequested();
}

// Takes its arguments by value so that the coroutine frame owns them across the waits, and uses no
// member, so nothing of the conversation is touched afterwards.
QCoro::Task<> Conversation::addVersionToStoredSession(QString sessionId, int first, int row, ChatMessages answer)
{
    // Checked before loading, because the save at the end would otherwise store a session that has
    // been deleted.
    if (!(co_await ChatStorage::getAllSessions()).contains(sessionId)) {
        qCDebug(lcStorage) << "An answer for a deleted session was dropped";
        co_return;
    }
    ChatMessages messages = co_await ChatStorage::loadSession(sessionId);
    // saveSession() takes the title along with the messages, so the stored one is read and passed
    // back unchanged.
    const QString title = co_await ChatStorage::getSessionTitle(sessionId);
    if (!takesVersion(messages, first, row) || AnswerVersions::addIn(messages, first, row, answer) < 0)
        messages.append(answer);
    co_await ChatStorage::saveSession(sessionId, std::move(messages), title);
}

void Conversation::showVersion(int row, int index)
{
    // Picking the version already on screen ends here and causes no write.
    if (!m_messages->isValidRow(row) || AnswerVersions::shown(m_messages->at(row)) == index)
        return;
    if (m_messages->showVersion(row, index))
        save();
}

bool Conversation::dropShownVersion(int row)
{
    if (!m_messages->dropShownVersion(row))
        return false;
    save();
    return true;
}

void Conversation::appendWithoutSave(ChatMessage message)
{
    // Emitted before the move, while the message is still whole.
    Q_EMIT messageAdded(m_sessionId, message, false);
    m_messages->append(std::move(message));
}

void Conversation::addMessageTo(const QString &sessionId, ChatMessage message)
{
    // An empty id stands for the session shown.
    if (sessionId.isEmpty() || sessionId == m_sessionId) {
        addMessage(std::move(message));
        return;
    }
    // Emitted here because appendToStoredSession() is static and has no object to emit from.
    Q_EMIT messageAdded(sessionId, message, true);
    Async::start(appendToStoredSession(sessionId, std::move(message)), this,
                 [](const QString &failure) {
                     qCWarning(lcStorage).noquote() << "Saving an answer to its session failed:" << failure;
                 });
}

void Conversation::appendWithoutSaveTo(const QString &sessionId, ChatMessage message)
{
    if (sessionId.isEmpty() || sessionId == m_sessionId)
        appendWithoutSave(std::move(message));
}

QCoro::Task<> Conversation::appendToStoredSession(QString sessionId, ChatMessage message)
{
    // A session deleted meanwhile stays deleted.
    if (!(co_await ChatStorage::getAllSessions()).contains(sessionId)) {
        qCDebug(lcStorage) << "An answer for a deleted session was dropped";
        co_return;
    }
    ChatMessages messages = co_await ChatStorage::loadSession(sessionId);
    const QString title = co_await ChatStorage::getSessionTitle(sessionId);
    messages.append(std::move(message));
    co_await ChatStorage::saveSession(sessionId, std::move(messages), title);
}

void Conversation::replaceMessages(ChatMessages messages)
{
    m_messages->reset(std::move(messages));
}

void Conversation::toggleViewMode(int row)
{
    if (!m_messages->isValidRow(row))
        return;
    // The toggle flips what is shown: an answer without a view mode is shown rendered.
    const bool markdown = MessageListModel::showsRendered(m_messages->at(row));
    // Writes an explicit mode, which outranks the default from then on: an answer without one is
    // shown rendered, so its first toggle gives raw and the second markdown.
    m_messages->setViewMode(row, QString::fromLatin1(markdown ? ChatMessage::kRaw : ChatMessage::kMarkdown));
}

QCoro::Task<> Conversation::loadAllSessions()
{
    // The object may be destroyed during the wait; the pointer is then null and m_sessions is not
    // touched.
    QPointer<Conversation> self(this);
    const QStringList ids = co_await ChatStorage::getAllSessions();
    if (self)
        m_sessions->setIds(ids);
}

QCoro::Task<> Conversation::startNewSession()
{
    QPointer<Conversation> self(this);
    const QString id = newSessionId();
    // Switching before the first wait empties the view at once, and setSessionId() raises the open
    // counter, so an open still being read cannot replace the new session.
    setSessionId(id);
    replaceMessages({});
    co_await ChatStorage::saveSession(id, {}, QString::fromLatin1(SessionListModel::kUntitled));
    if (!self)
        co_return;
    // Read after the save so that the list includes the new session.
    co_await loadAllSessions();
}

QCoro::Task<> Conversation::loadSession(QString sessionId)
{
    co_await tryLoadSession(sessionId);
}

QCoro::Task<bool> Conversation::tryLoadSession(QString sessionId)
{
    QPointer<Conversation> self(this);
    // The document is parsed off the UI thread; of two opens in flight the later one wins.
    const quint64 generation = ++m_openGeneration;
    SessionDocument document = co_await ChatStorage::openSession(sessionId);
    // Of two opens the first takes 1 and the second 2, so the first returns false whichever
    // document is ready sooner. setSessionId() raises the counter again and may therefore run only
    // after this test.
    if (!self || generation != m_openGeneration)
        co_return false;
    // No wait may come between the id and the messages: a save in the gap would store one
    // session's messages under the other's id.
    setSessionId(sessionId);
    replaceMessages(std::move(document.messages));
    m_sessions->setKnownTitle(sessionId, document.title);
    co_return true;
}

QCoro::Task<> Conversation::clearSession()
{
    QPointer<Conversation> self(this);
    m_library->beforeDestructiveAction(QStringLiteral("clear"));
    co_await ChatStorage::clearSession(m_sessionId);
    if (!self)
        co_return;
    co_await loadAllSessions();
    if (!self)
        co_return;
    // Done last, so that if the store throws above, the messages stay on screen.
    replaceMessages({});
}
