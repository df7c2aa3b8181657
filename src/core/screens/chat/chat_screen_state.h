#pragma once

#include "conversation/conversation.h"
#include "engine/chat_request.h"
#include "net/http.h"
#include "prompts/prompt_fields.h"
#include "screens/chat/composer_state.h"
#include "screens/chat/failure_cause.h"
#include "screens/chat/feedback_state.h"
#include "screens/chat/message_actions.h"
#include "screens/chat/model_selection.h"
#include "screens/chat/queued_messages.h"
#include "screens/chat/streaming_answer.h"
#include "screens/chat/tool_runner.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <optional>

// The answer a regenerated answer becomes a version of: the rows its shown version spans (an
// answer a tool made can be several messages); none (row < 0) for a new answer.
struct AnswerRows
{
    int first = -1;
    int row = -1;
    bool any() const { return row >= 0; }
};

// The chat screen's view state. It owns the small objects the screen binds to (conversation,
// composer, selectors, prompt fields, message actions, tools, feedback), runs a send through the
// engine and applies the answer to the conversation, and holds what belongs to the screen as a
// whole: the busy state, the starter suggestions, the drawer, notices and requests for sheets.
class ChatScreenState : public QObject
{
    Q_OBJECT
    /// The conversation shown: its messages, its session and the stored sessions.
    Q_PROPERTY(Conversation *conversation READ conversation CONSTANT)
    /// The current session's messages (the conversation's).
    Q_PROPERTY(MessageListModel *messages READ messages CONSTANT)
    /// The stored sessions listed in the drawer (the conversation's).
    Q_PROPERTY(SessionListModel *sessions READ sessions CONSTANT)
    /// The message field, the attachment and voice input.
    Q_PROPERTY(ComposerState *composer READ composer CONSTANT)
    /// The chat mode and model selectors.
    Q_PROPERTY(ModelSelection *selection READ selection CONSTANT)
    /// The prompt configuration and the texts the forms keep.
    Q_PROPERTY(PromptFields *promptFields READ promptFields CONSTANT)
    /// The actions under each message.
    Q_PROPERTY(MessageActions *messageActions READ messageActions CONSTANT)
    /// The client's tools: generators started by the model or the forms.
    Q_PROPERTY(ToolRunner *tools READ tools CONSTANT)
    /// Reports and the rating request.
    Q_PROPERTY(FeedbackState *feedback READ feedback CONSTANT)
    /// The answer streaming into the conversation shown, drawn below its messages.
    Q_PROPERTY(StreamingAnswer *streamingAnswer READ streamingAnswer CONSTANT)
    /// Messages sent while an answer was on its way, waiting their turn in the conversation shown.
    Q_PROPERTY(QueuedMessages *queued READ queued CONSTANT)
    /// True while a send or a generator runs for the conversation shown; sending there is refused
    /// meanwhile (another conversation may be opened and used).
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    /// True while the starter suggestions stand in place of an empty conversation.
    Q_PROPERTY(bool showSuggestions READ showSuggestions NOTIFY showSuggestionsChanged)
    /// Follows the session drawer; header and body shift aside while it is true.
    Q_PROPERTY(bool isDrawerOpen READ isDrawerOpen WRITE setIsDrawerOpen NOTIFY isDrawerOpenChanged)
    /// False while the saved conversations are still being read at start: the screen shows its
    /// frame and composer meanwhile, sending waits (the send button says why), the drawer's list
    /// comes when they have been read.
    Q_PROPERTY(bool storeReady READ storeReady NOTIFY storeReadyChanged)

public:
    explicit ChatScreenState(QObject *parent = nullptr);
    ~ChatScreenState() override;

    Conversation *conversation() const { return m_conversation; }
    MessageListModel *messages() const;
    SessionListModel *sessions() const;
    ComposerState *composer() const { return m_composer; }
    ModelSelection *selection() const { return m_selection; }
    PromptFields *promptFields() const { return m_promptFields; }
    MessageActions *messageActions() const { return m_messageActions; }
    ToolRunner *tools() const { return m_tools; }
    FeedbackState *feedback() const { return m_feedback; }
    StreamingAnswer *streamingAnswer() const { return m_streamingAnswer; }
    QueuedMessages *queued() const { return m_queued; }

    bool isLoading() const { return isBusy(m_conversation->sessionId()); }
    /// True while a send or a generator runs for the session `sessionId`.
    bool isBusy(const QString &sessionId) const;
    /// The stop handle of the work running for `sessionId` (made on first use; a new one after
    /// that work has ended or stopped).
    RequestStopHandle stopHandle(const QString &sessionId);
    bool showSuggestions() const { return m_showSuggestions; }
    void setShowSuggestions(bool show);
    bool isDrawerOpen() const { return m_isDrawerOpen; }
    bool storeReady() const { return m_storeReady; }
    void setIsDrawerOpen(bool open);
    /// The screen token (ScreenToken) this state was created under.
    int screenToken() const { return m_screenToken; }

    /// Holds a session's busy state for as long as it lives: a send and each generator hold one,
    /// so the state clears only when the last of them ends, also when one ends by an exception.
    class BusyGuard
    {
    public:
        /// For the session shown now.
        explicit BusyGuard(ChatScreenState *screen);
        BusyGuard(ChatScreenState *screen, QString sessionId);
        ~BusyGuard();
        BusyGuard(const BusyGuard &) = delete;
        BusyGuard &operator=(const BusyGuard &) = delete;

    private:
        QPointer<ChatScreenState> m_screen;
        QString m_sessionId;
    };

    /// Shows a transient notice at the bottom of the window.
    void showNotice(const QString &text);
    /// Shows `prefix` and a failure's text (secrets masked) as a notice.
    void reportFailure(const QString &prefix, const QString &failure);
    /// The service refused the key: a notice whose action signs out to the sign-in screen.
    void requestSignInAgain();
    // A key of the settings (weather, news) was refused: the notice offers the settings sheet.
    void requestKeySettingCheck(const QString &text);

    // --- start and end of the screen ---
    /// Checks the key, lists the sessions, counts the launch for the rating request and sets up
    /// speech; none waits for another.
    Q_INVOKABLE void start();
    /// Stops speech (the screen closes).
    Q_INVOKABLE void close();
    QCoro::Task<> checkApiKey();

    // --- sending ---
    QCoro::Task<> sendMessage();
    QCoro::Task<nlohmann::ordered_json> openAiChat(QString text, QString model,
                                                   std::optional<QString> attachmentBase64);
    /// Sends `text` as the next message of the conversation shown, as the composer would, leaving
    /// the composer as it is (a question handed over from the command line).
    QCoro::Task<> sendText(QString text);
    /// The chat screen on display: the latest one made while its screen is still the current
    /// one; nullptr when none is (signed out, starting).
    static ChatScreenState *shown();
    /// Sends the composer's text as it is; refused while busy (the text then stays in the
    /// composer): a prompt put there by a suggestion or a model switch is not queued.
    void trySendMessage();
    /// Composer send button / Enter. While an answer is still on its way in this conversation the
    /// message waits in `queued` and goes out when the answers have ended.
    Q_INVOKABLE void startSendMessage();
    /// Stops the requests running for the conversation shown. They end quietly; of a streamed
    /// answer, the text that has arrived is kept, marked as stopped.
    Q_INVOKABLE void stop();
    /// True for the row whose answer can be regenerated: the last message, an answer, with a
    /// message of the user before it.
    Q_INVOKABLE bool canRegenerate(int row) const;
    /// "Regenerate" (and "Retry" on a stopped question): sends the last user message again; the
    /// new answer becomes the newest version of the last answer (AnswerVersions), and a failed
    /// answer is replaced.
    QCoro::Task<> regenerate();
    Q_INVOKABLE void regenerateLastAnswer();
    /// A starter suggestion: its prompt goes out as the message.
    Q_INVOKABLE void sendPredefinedMessage(const QString &prompt);
    /// The chat mode selector chose `key`: opens the mode's form.
    Q_INVOKABLE void chooseMode(const QString &key);

    // --- sessions ---
    /// After the "Start New Chat?" dialog answered yes.
    QCoro::Task<> startNewSession();
    QCoro::Task<> loadSession(QString sessionId);
    QCoro::Task<> clearChats();
    Q_INVOKABLE void startNewSessionConfirmed();
    Q_INVOKABLE void startLoadSession(const QString &sessionId);
    Q_INVOKABLE void startClearChats();
    /// Signs out; the sign-in screen follows while this screen is still shown.
    QCoro::Task<> signOut();
    Q_INVOKABLE void logout();

    // --- prompt library ---
    /// Composer "Quick Prompts": opens the quick-prompts sheet while the chat screen is shown.
    Q_INVOKABLE void openPredefinedPromptsModal();
    /// Composer "Configure Prompt": opens the configure-prompt sheet.
    Q_INVOKABLE void openConfigurePromptModal();
    /// A quick prompt was chosen: it replaces the composer text, the list scrolls 100 ms later.
    Q_INVOKABLE void applyPredefinedPrompt(const QString &text);

Q_SIGNALS:
    void isLoadingChanged();
    void showSuggestionsChanged();
    void isDrawerOpenChanged();
    void storeReadyChanged();

    /// A transient notice for the view.
    void noticeRequested(const QString &text);
    /// A request failed for a cause the user can act on: a notice with a "Try again" action,
    /// which calls regenerateLastAnswer().
    void retryNoticeRequested(const QString &text);
    /// A notice with a "Sign in again" action, which calls logout().
    void signInAgainRequested(const QString &text);
    void keySettingCheckRequested(const QString &text);
    /// The view should animate the list to its end after layout.
    void scrollToBottomRequested();
    /// A question of `sessionId` got no answer; what the conversation shows follows at once.
    void answerFailed(const QString &sessionId, FailureCause::Kind kind);

    // Requests to the view to open its sheets and dialogs.
    void articleModalRequested();
    void quizModalRequested();
    void imageModalRequested();
    void configurePromptModalRequested();
    void predefinedPromptsModalRequested();
    void reportDialogRequested(const QString &content, bool isImage, bool hasContent);
    void reviewDialogRequested();
    /// "Rate Now" has finished: the review dialog closes.
    void reviewDialogCloseRequested();

private:
    using VersionOf = AnswerRows;

    /// openAiChat for the session that asked, stoppable through `stop`; a streamed answer's
    /// pieces go to `onText`, and `stream` holds what arrived.
    QCoro::Task<nlohmann::ordered_json> requestAnswer(QString text, QString model,
                                                      std::optional<QString> attachmentBase64,
                                                      QString sessionId, RequestStopHandle stop,
                                                      std::shared_ptr<ChatStream> stream,
                                                      ChatRequest::TextPieces onText);
    /// Stores the text that arrived of a streamed answer that did not run to its end, marked
    /// `how` (ChatMessage::kEndedStopped or kEndedCutOff); nothing (false) when no text arrived.
    bool keepPartialAnswer(const QString &sessionId, const ChatStream &stream, const char *how, VersionOf versionOf);
    /// An answer for `sessionId`: a new version of the answer `versionOf` (a regenerated answer),
    /// else a message of its own.
    void landAnswer(const QString &sessionId, VersionOf versionOf, ChatMessage answer);
    /// The start-up work that reads the saved conversations, once they have been read.
    QCoro::Task<> startWithStore();
    /// Appends the user's message and asks for its answer; `fromComposer`: the attachment is the
    /// composer's and is cleared at the end.
    QCoro::Task<> send(QString text, std::optional<AttachedFile> file, bool fromComposer);
    /// Sends the oldest message waiting in `sessionId` when that conversation is shown and idle.
    void sendNextQueued(const QString &sessionId);
    /// Before a new answer to the last question: its "stopped" mark goes, and a failed answer
    /// (the error text, with the cut-off text before it) is replaced rather than followed.
    void prepareRegeneration(int questionRow);
    /// Sends one question for `sessionId` and applies its answer, holding the busy state.
    /// `versionOf`: the answer a regenerated answer becomes a version of.
    QCoro::Task<> askForAnswer(QString text, QString model, std::optional<QString> attachment,
                               QString sessionId, VersionOf versionOf = {});
    /// The row of the last message of the user, -1 when there is none.
    int lastUserRow() const;
    /// The row of the question the last answer answers, -1 when there is none: the last message
    /// of the user, except inside an answer a tool made (an article's request line is the user's).
    int questionRow() const;
    /// The first row of the answer to the question in `questionRow` whose last message is `last`.
    int answerStart(int questionRow, int last) const;
    void acquireBusy(const QString &sessionId);
    void releaseBusy(const QString &sessionId);
    void applyAnswer(const nlohmann::ordered_json &answer, const std::optional<QString> &apiKey,
                     const QString &sessionId, VersionOf versionOf = {});

    // The work running for one session.
    struct Pending
    {
        int count = 0;
        RequestStopHandle stop;
    };

    Conversation *m_conversation = nullptr;
    ComposerState *m_composer = nullptr;
    ModelSelection *m_selection = nullptr;
    PromptFields *m_promptFields = nullptr;
    MessageActions *m_messageActions = nullptr;
    ToolRunner *m_tools = nullptr;
    FeedbackState *m_feedback = nullptr;
    StreamingAnswer *m_streamingAnswer = nullptr;
    QueuedMessages *m_queued = nullptr;
    QHash<QString, Pending> m_pending;
    bool m_showSuggestions = true;
    bool m_isDrawerOpen = false;
    bool m_storeReady = true;
    int m_screenToken = 0;
};
