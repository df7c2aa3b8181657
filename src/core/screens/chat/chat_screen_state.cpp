#include "chat_screen_state.h"

#include "auth/auth_events.h"
#include "auth/auth_service.h"
#include "base/async.h"
#include "base/logging.h"
#include "conversation/conversation.h"
#include "conversation/session_ids.h"
#include "engine/chat_request.h"
#include "engine/readable.h"
#include "engine/service_call.h"
#include "model/answer_versions.h"
#include "model/stored_texts.h"
#include "prompts/prompt_fields.h"
#include "screens/chat/composer_state.h"
#include "screens/chat/failure_cause.h"
#include "screens/chat/feedback_state.h"
#include "screens/chat/message_actions.h"
#include "screens/chat/model_selection.h"
#include "screens/screen_token.h"
#include "screens/chat/tool_runner.h"
#include "settings/known_secrets.h"
#include "settings/settings.h"
#include "storage/preference_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cerrno>

using nlohmann::ordered_json;

namespace {
// The message list scrolls only after the new composer text has been laid out.
constexpr int kScrollAfterPromptMs = 100;

// What the user can do about a failed write depends on its cause: say it in their words, with
// the folder, never a bare system text.
QString storeFailureNotice(int errorCode, const QString &folder, const QString &error)
{
    switch (errorCode) {
    case ENOSPC:
    case EDQUOT:
        return QCoreApplication::translate("ChatScreenState",
                                           "The disk is full: your conversations cannot be saved in %1. "
                                           "Free some space; Quillmate keeps trying.")
            .arg(QDir::toNativeSeparators(folder));
    case EROFS:
    case EACCES:
    case EPERM:
    case ENOTDIR:
    case ENOENT:
    case EISDIR:
        return QCoreApplication::translate("ChatScreenState",
                                           "The folder cannot be written: your conversations cannot be "
                                           "saved in %1. Quillmate keeps trying.")
            .arg(QDir::toNativeSeparators(folder));
    default:
        break;
    }
    // Qt's and the C library's last resort ("Unknown error", "Unknown error 1234") says nothing.
    const bool known = !error.trimmed().isEmpty() && !error.startsWith(QLatin1String("Unknown error"));
    if (!known)
        return QCoreApplication::translate("ChatScreenState",
                                           "Your conversations cannot be saved in %1 right now. "
                                           "Quillmate keeps trying.")
            .arg(QDir::toNativeSeparators(folder));
    return QCoreApplication::translate("ChatScreenState",
                                       "Your conversations cannot be saved in %1 (%2). Quillmate keeps trying.")
        .arg(QDir::toNativeSeparators(folder), error);
}

// The latest chat screen made; shown() checks that its screen is still the current one.
QPointer<ChatScreenState> &latestScreen()
{
    static QPointer<ChatScreenState> latest;
    return latest;
}

// Why the send button waits at start.
QString storeNotReadyText()
{
    return QCoreApplication::translate("ChatScreenState",
                                       "Your conversations are still being opened: send again in a moment.");
}

// Start-up work has nobody waiting for it: a failure is logged.
void logStartupFailure(const QString &failure)
{
    qCWarning(lcChat).noquote() << "Preparing the chat screen failed:" << KeyMask::maskKnown(failure);
}
} // namespace

ChatScreenState::ChatScreenState(QObject *parent)
    : QObject(parent)
    , m_conversation(new Conversation(this))
    , m_composer(new ComposerState(this))
    , m_selection(new ModelSelection(this))
    , m_promptFields(new PromptFields(this))
    , m_messageActions(new MessageActions(m_conversation, m_composer, this))
    , m_tools(new ToolRunner(this))
    , m_feedback(new FeedbackState(this))
    , m_streamingAnswer(new StreamingAnswer(this))
    , m_queued(new QueuedMessages(this))
    , m_screenToken(ScreenToken::current())
{
    connect(m_conversation, &Conversation::scrollToEndRequested, this, &ChatScreenState::scrollToBottomRequested);
    connect(m_messageActions, &MessageActions::scrollToEndRequested, this, &ChatScreenState::scrollToBottomRequested);
    connect(m_composer, &ComposerState::noticeRequested, this, &ChatScreenState::noticeRequested);
    connect(m_messageActions, &MessageActions::noticeRequested, this, &ChatScreenState::noticeRequested);
    connect(m_feedback, &FeedbackState::noticeRequested, this, &ChatScreenState::noticeRequested);
    connect(m_feedback, &FeedbackState::keyRefused, this, &ChatScreenState::requestSignInAgain);
    connect(m_messageActions, &MessageActions::reportDialogRequested, this, &ChatScreenState::reportDialogRequested);
    connect(m_feedback, &FeedbackState::reviewDialogRequested, this, &ChatScreenState::reviewDialogRequested);
    connect(m_feedback, &FeedbackState::reviewDialogCloseRequested, this,
            &ChatScreenState::reviewDialogCloseRequested);
    connect(m_composer, &ComposerState::voiceInputFinished, this, &ChatScreenState::startSendMessage);
    // The busy state shown is the shown conversation's.
    connect(m_conversation, &Conversation::sessionIdChanged, this, &ChatScreenState::isLoadingChanged);
    connect(m_conversation, &Conversation::sessionIdChanged, this,
            [this] {
                const QString shown = m_conversation->sessionId();
                m_streamingAnswer->setShownSession(shown);
                m_queued->setShownSession(shown);
                // Once the session's messages have replaced the last one's.
                QTimer::singleShot(0, this, [this, shown] { sendNextQueued(shown); });
            });
    m_streamingAnswer->setShownSession(m_conversation->sessionId());
    m_queued->setShownSession(m_conversation->sessionId());
    // The store retries a failed write by itself; the user learns once that it is not on disk
    // yet, and once that it is again.
    PreferenceStore *store = PreferenceStore::instance();
    // At start the file may still be read on its worker: nothing here reads a value until then.
    m_storeReady = !store->isLoadingInBackground();
    connect(store, &PreferenceStore::writeFailed, this, [this, store](const QString &error, int errorCode) {
        Q_EMIT noticeRequested(storeFailureNotice(errorCode, store->folderPath(), error));
    });
    connect(store, &PreferenceStore::writeRecovered, this,
            [this] { Q_EMIT noticeRequested(tr("Your conversations are saved again.")); });
    latestScreen() = this;
}

ChatScreenState::~ChatScreenState() = default;

ChatScreenState *ChatScreenState::shown()
{
    ChatScreenState *screen = latestScreen();
    return screen && ScreenToken::isCurrent(screen->m_screenToken) ? screen : nullptr;
}

MessageListModel *ChatScreenState::messages() const
{
    return m_conversation->messages();
}

SessionListModel *ChatScreenState::sessions() const
{
    return m_conversation->sessions();
}

void ChatScreenState::setShowSuggestions(bool show)
{
    if (m_showSuggestions == show)
        return;
    m_showSuggestions = show;
    Q_EMIT showSuggestionsChanged();
}

void ChatScreenState::setIsDrawerOpen(bool open)
{
    if (m_isDrawerOpen == open)
        return;
    m_isDrawerOpen = open;
    Q_EMIT isDrawerOpenChanged();
}

ChatScreenState::BusyGuard::BusyGuard(ChatScreenState *screen)
    : BusyGuard(screen, screen ? screen->conversation()->sessionId() : QString())
{
}

ChatScreenState::BusyGuard::BusyGuard(ChatScreenState *screen, QString sessionId)
    : m_screen(screen), m_sessionId(std::move(sessionId))
{
    if (m_screen)
        m_screen->acquireBusy(m_sessionId);
}

ChatScreenState::BusyGuard::~BusyGuard()
{
    if (m_screen)
        m_screen->releaseBusy(m_sessionId);
}

bool ChatScreenState::isBusy(const QString &sessionId) const
{
    return m_pending.value(sessionId).count > 0;
}

RequestStopHandle ChatScreenState::stopHandle(const QString &sessionId)
{
    Pending &pending = m_pending[sessionId];
    if (!pending.stop || pending.stop->isStopped())
        pending.stop = std::make_shared<RequestStop>();
    return pending.stop;
}

void ChatScreenState::acquireBusy(const QString &sessionId)
{
    if (++m_pending[sessionId].count == 1 && sessionId == m_conversation->sessionId())
        Q_EMIT isLoadingChanged();
}

void ChatScreenState::releaseBusy(const QString &sessionId)
{
    const auto it = m_pending.find(sessionId);
    if (it == m_pending.end() || it->count <= 0)
        return;
    if (--it->count > 0)
        return;
    m_pending.erase(it);
    if (sessionId == m_conversation->sessionId())
        Q_EMIT isLoadingChanged();
    // After the ending work has unwound: the next waiting message goes out.
    if (!m_queued->isEmpty(sessionId)) {
        QPointer<ChatScreenState> self(this);
        QTimer::singleShot(0, this, [self, sessionId] {
            if (self)
                self->sendNextQueued(sessionId);
        });
    }
}

void ChatScreenState::stop()
{
    const auto it = m_pending.constFind(m_conversation->sessionId());
    if (it != m_pending.cend() && it->stop)
        it->stop->stop();
}

void ChatScreenState::requestSignInAgain()
{
    Q_EMIT signInAgainRequested(tr("The service did not accept your sign-in. Please sign in again."));
}

void ChatScreenState::requestKeySettingCheck(const QString &text)
{
    Q_EMIT keySettingCheckRequested(text);
}

void ChatScreenState::showNotice(const QString &text)
{
    Q_EMIT noticeRequested(text);
}

void ChatScreenState::reportFailure(const QString &prefix, const QString &failure)
{
    showNotice(prefix + KeyMask::maskKnown(failure));
}

// --- start and end of the screen ---

void ChatScreenState::start()
{
    Async::start(checkApiKey(), this, logStartupFailure);
    Async::start(startWithStore(), this, logStartupFailure);
    Async::start(m_messageActions->initTts(), this, logStartupFailure);
}

QCoro::Task<> ChatScreenState::startWithStore()
{
    QPointer<ChatScreenState> self(this);
    // The first frame does not wait for a large store: the frame, the header and the composer
    // are drawn while the file is read, the list of conversations follows.
    co_await PreferenceStore::instance()->whenLoaded();
    if (!self)
        co_return;
    if (!m_storeReady) {
        // The session begun before the file was read took its number from the clock alone; a
        // stored one with that number (the clock went back) is not overwritten. Nothing was sent
        // meanwhile, so nothing of it is stored yet.
        if (m_conversation->messages()->rowCount() == 0 && SessionIds::isStored(m_conversation->sessionId()))
            m_conversation->setSessionId(Conversation::newSessionId());
        m_storeReady = true;
        Q_EMIT storeReadyChanged();
    }
    Async::start(m_conversation->loadAllSessions(), this, logStartupFailure);
    m_conversation->library()->purgeExpired();
    Async::start(m_feedback->checkForReviewPrompt(), this, logStartupFailure);
}

void ChatScreenState::close()
{
    m_messageActions->stopSpeech();
}

QCoro::Task<> ChatScreenState::checkApiKey()
{
    const int token = m_screenToken;
    const std::optional<QString> key = co_await AuthService::getApiKey();
    // Only an absent key leaves the chat; an empty stored key counts as present.
    if (!key && ScreenToken::isCurrent(token))
        Q_EMIT AuthEvents::instance()->signedOut();
}

// --- sending ---

QCoro::Task<> ChatScreenState::sendMessage()
{
    const QString text = m_composer->text().trimmed();
    if (text.isEmpty() || isLoading())
        co_return;
    co_await send(text, m_composer->attachedFile(), true);
}

QCoro::Task<> ChatScreenState::send(QString text, std::optional<AttachedFile> file, bool fromComposer)
{
    QPointer<ChatScreenState> self(this);
    // The answer belongs to the session that asked, whichever one is shown when it arrives.
    const QString sessionId = m_conversation->sessionId();
    // Every path after this point ends with the attachment cleared and the busy state released.
    const auto clearAttachment = qScopeGuard([self, fromComposer] {
        if (self && fromComposer)
            self->m_composer->setAttachedFile(std::nullopt);
    });
    std::optional<QString> attachment;
    if (file)
        attachment = QString::fromLatin1(file->bytes.toBase64());
    const QString model = m_selection->selectedModel();
    if (fromComposer)
        m_composer->setText(QString());
    setShowSuggestions(false);
    m_selection->setSelectedMode(QStringLiteral("Default"));
    m_conversation->addMessage(ChatMessage::user(text));
    if (file)
        m_composer->sentAttachments()->record(sessionId, messages()->rowCount() - 1, text, file->name, file->bytes);

    co_await askForAnswer(text, model, attachment, sessionId);
}

void ChatScreenState::sendNextQueued(const QString &sessionId)
{
    if (sessionId != m_conversation->sessionId() || isBusy(sessionId))
        return;
    std::optional<QueuedMessages::Entry> next = m_queued->takeFirst(sessionId);
    if (!next)
        return;
    Async::start(send(next->text, next->attachment, false), this,
                 [this](const QString &failure) { reportFailure(tr("Sending failed: "), failure); });
}

QCoro::Task<> ChatScreenState::askForAnswer(QString text, QString model, std::optional<QString> attachment,
                                            QString sessionId, VersionOf versionOf)
{
    QPointer<ChatScreenState> self(this);
    const BusyGuard busy(this, sessionId);
    const RequestStopHandle stopper = stopHandle(sessionId);
    const std::optional<QString> apiKey = co_await AuthService::getApiKey();
    if (!self)
        co_return;
    if (!apiKey) {
        Q_EMIT answerFailed(sessionId, FailureCause::Kind::NoKey);
        m_conversation->addMessageTo(sessionId, ChatMessage::bot(StoredTexts::noApiKey()));
        co_return;
    }
    // A streamed answer grows in the live bubble until it is stored; the bubble goes on every
    // path, in the same turn as the stored message comes.
    const auto stream = std::make_shared<ChatStream>();
    m_streamingAnswer->begin(sessionId, versionOf.row);
    const auto endLive = qScopeGuard([self, sessionId] {
        if (self)
            self->m_streamingAnswer->end(sessionId);
    });
    const ChatRequest::TextPieces onText = [self, sessionId](const QString &piece) {
        if (self)
            self->m_streamingAnswer->append(sessionId, piece);
    };
    bool arrived = false; // the answer came whole; what is wrong with it is not a cut stream
    try {
        const ordered_json answer = co_await requestAnswer(text, model, attachment, sessionId, stopper, stream, onText);
        arrived = true;
        if (!self)
            co_return;
        qCDebug(lcChat).noquote() << QStringLiteral("Response: ")
                + KeyMask::maskKnown(Readable::render(answer), apiKey);
        // An error event after some text: the text stays, cut off, before the service's words.
        if (stream->hasError() && keepPartialAnswer(sessionId, *stream, ChatMessage::kEndedCutOff, versionOf))
            versionOf = {};
        applyAnswer(answer, apiKey, sessionId, versionOf);
    } catch (const RequestStopped &) {
        qCDebug(lcChat) << "The request was stopped";
        if (!self)
            co_return;
        keepPartialAnswer(sessionId, *stream, ChatMessage::kEndedStopped, versionOf);
        // Stopped before anything came: the question says so, with a way to ask again (a
        // regenerated answer still has the versions it had).
        if (stream->text().empty() && !versionOf.any() && sessionId == m_conversation->sessionId())
            m_conversation->setEnded(lastUserRow(), ChatMessage::kEndedStopped);
    } catch (const KeyRejected &error) {
        if (!self)
            co_return;
        const QString refusal = ServiceCall::describe(error, apiKey);
        qCDebug(lcChat).noquote() << QStringLiteral("Error: ") + refusal;
        Q_EMIT answerFailed(sessionId, FailureCause::Kind::Service);
        m_conversation->addMessageTo(sessionId, ChatMessage::bot(refusal));
        requestSignInAgain();
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        // What arrived of a stream cut by the network or the timeout is kept, marked.
        if (!arrived)
            keepPartialAnswer(sessionId, *stream, ChatMessage::kEndedCutOff, versionOf);
        Q_EMIT answerFailed(sessionId, arrived ? FailureCause::Kind::Service : FailureCause::kindOf(error));
        m_conversation->addMessageTo(sessionId, ChatMessage::bot(StoredTexts::errorTryLater()));
        qCDebug(lcChat).noquote() << QStringLiteral("Error: ") + ServiceCall::describe(error, apiKey);
        if (const std::optional<QString> cause = FailureCause::describe(error, Settings::current().baseUrl))
            Q_EMIT retryNoticeRequested(KeyMask::maskKnown(*cause, apiKey));
    }
}

bool ChatScreenState::keepPartialAnswer(const QString &sessionId, const ChatStream &stream, const char *how,
                                        VersionOf versionOf)
{
    if (stream.text().empty())
        return false;
    ChatMessage partial = ChatMessage::markdown(QString::fromStdString(stream.text()));
    partial.setEnded(how);
    landAnswer(sessionId, versionOf, std::move(partial));
    return true;
}

void ChatScreenState::landAnswer(const QString &sessionId, VersionOf versionOf, ChatMessage answer)
{
    if (versionOf.any())
        m_conversation->addVersionTo(sessionId, versionOf.first, versionOf.row, { std::move(answer) });
    else
        m_conversation->addMessageTo(sessionId, std::move(answer));
}

QCoro::Task<ordered_json> ChatScreenState::openAiChat(QString text, QString model,
                                                      std::optional<QString> attachmentBase64)
{
    co_return co_await requestAnswer(text, model, attachmentBase64, m_conversation->sessionId(), nullptr,
                                     std::make_shared<ChatStream>(), nullptr);
}

QCoro::Task<ordered_json> ChatScreenState::requestAnswer(QString text, QString model,
                                                         std::optional<QString> attachmentBase64,
                                                         QString sessionId, RequestStopHandle stop,
                                                         std::shared_ptr<ChatStream> stream,
                                                         ChatRequest::TextPieces onText)
{
    const std::optional<QString> apiKey = co_await AuthService::getApiKey();
    if (!apiKey) {
        ordered_json noKey = ordered_json::object();
        noKey["error"] = "No API key found. Please log in again.";
        co_return noKey;
    }
    const ServiceClient client(*apiKey, stop);
    const ordered_json body = ChatRequest::body(text, model, attachmentBase64, sessionId);
    co_return co_await ChatRequest::ask(client, body, std::move(stream), std::move(onText));
}

// The answer of a chat request, first match wins. Throws on a shape the client cannot read;
// tool calls started before that keep running.
void ChatScreenState::applyAnswer(const ordered_json &answer, const std::optional<QString> &apiKey,
                                  const QString &sessionId, VersionOf versionOf)
{
    const ChatAnswer read = ChatAnswer::read(answer);
    switch (read.kind) {
    case ChatAnswer::Kind::ServiceError:
        qCDebug(lcChat).noquote() << QStringLiteral("Error: ")
                + KeyMask::maskKnown(Readable::render(answer), apiKey);
        // The service's own words: an invalid key must not pass unnoticed.
        Q_EMIT answerFailed(sessionId, FailureCause::Kind::Service);
        m_conversation->addMessageTo(sessionId, ChatMessage::bot(KeyMask::maskKnown(read.errorText, apiKey)));
        if (read.keyRejected)
            requestSignInAgain();
        return;
    case ChatAnswer::Kind::NoChoices:
        Q_EMIT answerFailed(sessionId, FailureCause::Kind::Service);
        m_conversation->addMessageTo(sessionId, ChatMessage::bot(StoredTexts::noValidResponse()));
        return;
    case ChatAnswer::Kind::Message:
        landAnswer(sessionId, versionOf, read.message);
        return;
    case ChatAnswer::Kind::Empty:
        m_conversation->addMessageTo(sessionId, ChatMessage::bot(StoredTexts::emptyResponse()));
        return;
    case ChatAnswer::Kind::ToolCalls:
        if (read.toolCalls.empty()) {
            m_conversation->addMessageTo(sessionId, ChatMessage::bot(StoredTexts::emptyResponse()));
            return;
        }
        // A regenerated answer the tools make becomes a version of the answer there is once they
        // have all ended.
        if (versionOf.any()) {
            m_tools->dispatchAsVersion(read.toolCalls, sessionId, versionOf.first, versionOf.row);
            return;
        }
        for (const ordered_json &call : read.toolCalls)
            m_tools->dispatch(call, sessionId);
        return;
    }
}

QCoro::Task<> ChatScreenState::sendText(QString text)
{
    text = text.trimmed();
    if (text.isEmpty())
        co_return;
    // A question handed over at start waits for the saved conversations instead of being refused.
    if (!m_storeReady) {
        QPointer<ChatScreenState> self(this);
        co_await PreferenceStore::instance()->whenLoaded();
        if (!self)
            co_return;
    }
    if (isLoading())
        co_return;
    co_await send(text, std::nullopt, false);
}

void ChatScreenState::trySendMessage()
{
    Async::start(sendMessage(), this,
                 [this](const QString &failure) { reportFailure(tr("Sending failed: "), failure); });
}

void ChatScreenState::startSendMessage()
{
    const QString text = m_composer->text().trimmed();
    if (!m_storeReady) {
        // The message would be saved into a store not read yet: it stays in the field, and the
        // user learns why nothing went out.
        if (!text.isEmpty())
            Q_EMIT noticeRequested(storeNotReadyText());
        return;
    }
    if (!text.isEmpty() && isLoading()) {
        // Typed while an answer is on its way: it waits its turn instead of staying in the field,
        // where the next message would run into it.
        m_queued->enqueue(m_conversation->sessionId(), { text, m_composer->attachedFile() });
        m_composer->setText(QString());
        m_composer->setAttachedFile(std::nullopt);
        return;
    }
    Async::start(sendMessage(), this,
                 [this](const QString &failure) { reportFailure(tr("Sending failed: "), failure); });
}

// --- regenerating the last answer ---

int ChatScreenState::lastUserRow() const
{
    const ChatMessages &list = messages()->list();
    for (qsizetype row = list.size() - 1; row >= 0; --row) {
        if (list.at(row).isUser())
            return int(row);
    }
    return -1;
}

bool ChatScreenState::canRegenerate(int row) const
{
    const MessageListModel *model = messages();
    return model->isValidRow(row) && row == model->rowCount() - 1 && !model->at(row).isUser() && questionRow() >= 0;
}

int ChatScreenState::questionRow() const
{
    const ChatMessages &list = messages()->list();
    for (qsizetype row = list.size() - 1; row >= 0; --row) {
        const ChatMessage &message = list.at(row);
        if (message.isUser())
            return int(row);
        // The messages an answer's shown version spans are the answer's, whatever their role.
        const qsizetype before = AnswerVersions::shownBefore(message);
        if (before > 0 && row - before - 1 >= 0 && list.at(row - before - 1).isUser())
            return int(row - before - 1);
    }
    return -1;
}

int ChatScreenState::answerStart(int questionRow, int last) const
{
    const MessageListModel *list = messages();
    const ChatMessage &answer = list->at(last);
    if (const int before = AnswerVersions::shownBefore(answer); before > 0)
        return std::max(questionRow + 1, last - before);
    if (AnswerVersions::count(answer) > 1)
        return last;
    // An answer without versions is all that follows the question (a tool's progress line and
    // report), up to an earlier answer that has versions of its own.
    int first = questionRow + 1;
    for (int row = first; row < last; ++row) {
        if (AnswerVersions::count(list->at(row)) > 1)
            first = row + 1;
    }
    return first;
}

QCoro::Task<> ChatScreenState::regenerate()
{
    const int row = questionRow();
    if (row < 0 || isLoading())
        co_return;
    // The same request as the message's own send: its text, what went with it, the model now
    // chosen. The new answer, also one a tool makes, becomes the newest version of the answer
    // there is; failures still come as messages of their own.
    const QString sessionId = m_conversation->sessionId();
    const QString text = messages()->at(row).textOrEmpty();
    const std::optional<QString> attachment = m_composer->sentAttachments()->base64For(sessionId, row, text);
    const QString model = m_selection->selectedModel();
    prepareRegeneration(row);
    const int last = messages()->rowCount() - 1;
    VersionOf versionOf;
    if (last > row && !messages()->at(last).isUser())
        versionOf = { answerStart(row, last), last };
    Q_EMIT scrollToBottomRequested();
    co_await askForAnswer(text, model, attachment, sessionId, versionOf);
}

void ChatScreenState::prepareRegeneration(int questionRow)
{
    m_conversation->setEnded(questionRow, nullptr);
    const MessageListModel *list = messages();
    const int last = list->rowCount() - 1;
    if (last <= questionRow || list->at(last).isUser() || list->at(last).textOrEmpty() != StoredTexts::errorTryLater())
        return;
    if (!m_conversation->dropShownVersion(last))
        m_conversation->removeLastMessage();
    // The cut-off text before the failure goes too; of an answer with versions, only that version.
    const int partial = list->rowCount() - 1;
    if (partial > questionRow && list->at(partial).ended() == QLatin1String(ChatMessage::kEndedCutOff)
        && !m_conversation->dropShownVersion(partial))
        m_conversation->removeLastMessage();
}

void ChatScreenState::regenerateLastAnswer()
{
    Async::start(regenerate(), this,
                 [this](const QString &failure) { reportFailure(tr("Sending failed: "), failure); });
}

void ChatScreenState::sendPredefinedMessage(const QString &prompt)
{
    m_composer->setText(prompt);
    if (!m_storeReady) {
        // The prompt waits in the field, the suggestions stay: nothing is lost.
        Q_EMIT noticeRequested(storeNotReadyText());
        return;
    }
    setShowSuggestions(false);
    trySendMessage();
}

void ChatScreenState::chooseMode(const QString &key)
{
    m_selection->setSelectedMode(key);
    if (key == QLatin1String("aiArticle"))
        Q_EMIT articleModalRequested();
    else if (key == QLatin1String("aiQuiz"))
        Q_EMIT quizModalRequested();
    else if (key == QLatin1String("aiImage"))
        Q_EMIT imageModalRequested();
}

// --- sessions ---

QCoro::Task<> ChatScreenState::startNewSession()
{
    setShowSuggestions(true);
    co_await m_conversation->startNewSession();
}

QCoro::Task<> ChatScreenState::loadSession(QString sessionId)
{
    QPointer<ChatScreenState> self(this);
    const bool opened = co_await m_conversation->tryLoadSession(sessionId);
    if (self && opened)
        setShowSuggestions(false);
}

QCoro::Task<> ChatScreenState::clearChats()
{
    // An answer still on its way for a cleared chat has nowhere to go.
    if (const auto it = m_pending.constFind(m_conversation->sessionId()); it != m_pending.cend() && it->stop)
        it->stop->stop();
    m_queued->clear(m_conversation->sessionId());
    co_await m_conversation->clearSession();
}

void ChatScreenState::startNewSessionConfirmed()
{
    Async::start(startNewSession(), this,
                 [this](const QString &failure) { reportFailure(tr("Could not start a new chat: "), failure); });
}

void ChatScreenState::startLoadSession(const QString &sessionId)
{
    // A session the store cannot read leaves the current one as it is.
    Async::start(loadSession(sessionId), this,
                 [this](const QString &failure) { reportFailure(tr("Could not open the chat: "), failure); });
}

void ChatScreenState::startClearChats()
{
    Async::start(clearChats(), this,
                 [this](const QString &failure) { reportFailure(tr("Could not clear the chat: "), failure); });
}

QCoro::Task<> ChatScreenState::signOut()
{
    const int token = m_screenToken;
    co_await AuthService::logoutUser();
    if (ScreenToken::isCurrent(token))
        Q_EMIT AuthEvents::instance()->signedOut();
}

void ChatScreenState::logout()
{
    Async::start(signOut(), this,
                 [this](const QString &failure) { reportFailure(tr("Logout failed: "), failure); });
}

// --- prompt library ---

void ChatScreenState::openPredefinedPromptsModal()
{
    if (ScreenToken::isCurrent(m_screenToken))
        Q_EMIT predefinedPromptsModalRequested();
}

void ChatScreenState::openConfigurePromptModal()
{
    Q_EMIT configurePromptModalRequested();
}

void ChatScreenState::applyPredefinedPrompt(const QString &text)
{
    m_composer->replaceText(text);
    QPointer<ChatScreenState> self(this);
    QTimer::singleShot(kScrollAfterPromptMs, this, [self] {
        if (self && ScreenToken::isCurrent(self->m_screenToken))
            Q_EMIT self->scrollToBottomRequested();
    });
}
