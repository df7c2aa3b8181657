#pragma once

#include "chat/chat_message.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <optional>

#include "chat/message_list_model.h"
class TextToSpeech;
class SpeechRecognizer;

// The file waiting to go with the next message.
struct AttachedFile
{
    QString path;
    QString name;     // last component of the path
    qint64 size = 0;  // bytes
    QByteArray bytes; // whole content, read when picked
};

// The whole state of one chat screen: the conversation, the selections, the composer and form
// texts and the fixed catalogues. Everything the chat screen shows is read from here; every
// action goes through here. Operations that wait are coroutines named after what they do; the
// QML-facing Q_INVOKABLEs named start...() launch them without waiting.
//
// The operations are defined in several files by feature:
//   chat_screen_state.cpp        construction, fields, addMessage, notices
//   send_message.cpp             sendMessage, openAiChat, tool dispatch
//   generators/*.cpp             generateImage, generateArticle, generateQuiz, generateWeather,
//                                generateNews, switchModel, sendGuidance
//   session_actions.cpp          checkApiKey, loadAllSessions, startNewSession, loadSession,
//                                clearChats, initTts, dispose
//   message_actions.cpp          copy, share, markdown toggle, text-to-speech, edit, suggestions
//   composer.cpp                 handleAttachment, clearAttachment, toggleListening
//   feedback/*.cpp               submitReport, checkForReviewPrompt, downloadImage
class ChatScreenState : public QObject
{
    Q_OBJECT

    // --- texts of the composer, the forms and the prompt configuration ---
    /// Text of the composer's input field.
    Q_PROPERTY(QString messageController READ messageController WRITE setMessageController NOTIFY messageControllerChanged)
    /// Text of the quiz form's topic field (survives the form).
    Q_PROPERTY(QString quizTopicController READ quizTopicController WRITE setQuizTopicController NOTIFY fieldsChanged)
    /// Text of the image form's prompt field (survives the form).
    Q_PROPERTY(QString imagePromptController READ imagePromptController WRITE setImagePromptController NOTIFY fieldsChanged)
    /// Prompt configuration fields that fill the quick prompts' placeholders.
    Q_PROPERTY(QString topicController READ topicController WRITE setTopicController NOTIFY fieldsChanged)
    Q_PROPERTY(QString keywordController READ keywordController WRITE setKeywordController NOTIFY fieldsChanged)
    Q_PROPERTY(QString industryController READ industryController WRITE setIndustryController NOTIFY fieldsChanged)
    Q_PROPERTY(QString highlightsController READ highlightsController WRITE setHighlightsController NOTIFY fieldsChanged)
    Q_PROPERTY(QString targetController READ targetController WRITE setTargetController NOTIFY fieldsChanged)
    Q_PROPERTY(QString languageController READ languageController WRITE setLanguageController NOTIFY fieldsChanged)
    Q_PROPERTY(QString language2Controller READ language2Controller WRITE setLanguage2Controller NOTIFY fieldsChanged)
    Q_PROPERTY(QString toneController READ toneController WRITE setToneController NOTIFY fieldsChanged)
    Q_PROPERTY(QString textController READ textController WRITE setTextController NOTIFY fieldsChanged)
    /// Temperature saved from the configure-prompt form (kept, used by nothing else).
    Q_PROPERTY(double promptTemperature READ promptTemperature WRITE setPromptTemperature NOTIFY fieldsChanged)

    // --- conversation ---
    /// The current session's messages, oldest first.
    Q_PROPERTY(MessageListModel *messages READ messages CONSTANT)
    /// Identifier of the current session (ms since the epoch when it began).
    Q_PROPERTY(QString chatSessionId READ chatSessionId NOTIFY chatSessionIdChanged)
    /// Stored session identifiers, listed in the drawer in this order.
    Q_PROPERTY(QStringList sessionIds READ sessionIds NOTIFY sessionIdsChanged)

    // --- flags ---
    /// True while a reply is read aloud.
    Q_PROPERTY(bool isSpeaking READ isSpeaking NOTIFY isSpeakingChanged)
    /// True while voice input listens.
    Q_PROPERTY(bool isListening READ isListening NOTIFY isListeningChanged)
    /// Follows the session drawer; header and body shift aside while it is true.
    Q_PROPERTY(bool isDrawerOpen READ isDrawerOpen WRITE setIsDrawerOpen NOTIFY isDrawerOpenChanged)
    /// True while a send or a generator runs; sending and voice input are refused.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    /// True while the starter suggestions stand in place of an empty conversation.
    Q_PROPERTY(bool showSuggestions READ showSuggestions NOTIFY showSuggestionsChanged)

    // --- selections and catalogues ---
    /// The chat mode key ("Default", "aiArticle", "aiQuiz", "aiImage").
    Q_PROPERTY(QString selectedMode READ selectedMode NOTIFY selectedModeChanged)
    /// The model identifier sent with every request.
    Q_PROPERTY(QString selectedModel READ selectedModel WRITE setSelectedModel NOTIFY selectedModelChanged)
    /// Display name of the selected model (the identifier itself when it is not in the catalogue).
    Q_PROPERTY(QString selectedModelName READ selectedModelName NOTIFY selectedModelChanged)
    /// [{key, name}] of the chat modes, in selector order.
    Q_PROPERTY(QVariantList modes READ modes CONSTANT)
    /// [{id, name}] of the model catalogue, in selector order.
    Q_PROPERTY(QVariantList models READ models CONSTANT)

    // --- attachment ---
    /// True while a file waits to go with the next message.
    Q_PROPERTY(bool hasAttachment READ hasAttachment NOTIFY attachedFileChanged)
    /// Name of the pending file ("" when none).
    Q_PROPERTY(QString attachedFileName READ attachedFileName NOTIFY attachedFileChanged)
    /// True when the pending file is previewed as a thumbnail (extension holds "jpg" or "png").
    Q_PROPERTY(bool attachedFileIsThumbnail READ attachedFileIsThumbnail NOTIFY attachedFileChanged)
    /// Local file URL of the pending file for the thumbnail ("" when none).
    Q_PROPERTY(QString attachedFileUrl READ attachedFileUrl NOTIFY attachedFileChanged)

public:
    explicit ChatScreenState(QObject *parent = nullptr);
    ~ChatScreenState() override;

    // Fixed catalogues, in their orders.
    static const QStringList &supportedMimeTypes();
    static const QList<QPair<QString, QString>> &modeCatalogue();  // key -> display name
    static const QList<QPair<QString, QString>> &modelCatalogue(); // id -> display name
    /// The display name of a model id; the id itself when it is not in the catalogue.
    static QString modelDisplayName(const QString &id);
    /// A new session identifier from the clock (ms since the epoch, floor of µs / 1000).
    static QString newSessionId();

    // Field access (plain, for C++ and tests).
    QString messageController() const { return m_messageController; }
    void setMessageController(const QString &text);
    QString quizTopicController() const { return m_quizTopicController; }
    void setQuizTopicController(const QString &t);
    QString imagePromptController() const { return m_imagePromptController; }
    void setImagePromptController(const QString &t);
    QString topicController() const { return m_topicController; }
    void setTopicController(const QString &t);
    QString keywordController() const { return m_keywordController; }
    void setKeywordController(const QString &t);
    QString industryController() const { return m_industryController; }
    void setIndustryController(const QString &t);
    QString highlightsController() const { return m_highlightsController; }
    void setHighlightsController(const QString &t);
    QString targetController() const { return m_targetController; }
    void setTargetController(const QString &t);
    QString languageController() const { return m_languageController; }
    void setLanguageController(const QString &t);
    QString language2Controller() const { return m_language2Controller; }
    void setLanguage2Controller(const QString &t);
    QString toneController() const { return m_toneController; }
    void setToneController(const QString &t);
    QString textController() const { return m_textController; }
    void setTextController(const QString &t);
    double promptTemperature() const { return m_promptTemperature; }
    void setPromptTemperature(double t)
    {
        if (m_promptTemperature == t)
            return;
        m_promptTemperature = t;
        Q_EMIT fieldsChanged();
    }

    MessageListModel *messages() const { return m_messages; }
    /// The conversation's records (the model's list).
    const ChatMessages &messageList() const;
    QString chatSessionId() const { return m_chatSessionId; }
    void setChatSessionId(const QString &id);
    QStringList sessionIds() const { return m_sessionIds; }
    void setSessionIds(const QStringList &ids);
    const QHash<QString, QString> &sessionTitles() const { return m_sessionTitles; }
    void setSessionTitle(const QString &id, const QString &title);

    bool isSpeaking() const { return m_isSpeaking; }
    void setIsSpeaking(bool v);
    bool isListening() const { return m_isListening; }
    void setIsListening(bool v);
    bool isDrawerOpen() const { return m_isDrawerOpen; }
    void setIsDrawerOpen(bool v);
    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool v);
    bool showSuggestions() const { return m_showSuggestions; }
    void setShowSuggestions(bool v);

    QString selectedMode() const { return m_selectedMode; }
    void setSelectedMode(const QString &key);
    QString selectedModel() const { return m_selectedModel; }
    void setSelectedModel(const QString &id);
    QString selectedModelName() const { return modelDisplayName(m_selectedModel); }
    QVariantList modes() const;
    QVariantList models() const;

    const std::optional<AttachedFile> &attachedFile() const { return m_attachedFile; }
    void setAttachedFile(std::optional<AttachedFile> file);
    bool hasAttachment() const { return m_attachedFile.has_value(); }
    QString attachedFileName() const;
    bool attachedFileIsThumbnail() const;
    QString attachedFileUrl() const;

    /// The seven tool definitions sent with every chat request.
    const nlohmann::ordered_json &tools() const { return m_tools; }

    /// The screen token (Navigator) this state was created under.
    int screenToken() const { return m_screenToken; }

    // --- the conversation (chat_screen_state.cpp) ---
    /// Appends, titles the session from its first user message, starts a save without waiting,
    /// and asks the view to scroll to the end after layout.
    void addMessage(ChatMessage message);
    /// Adds a progress record without saving, titling or scrolling.
    void appendMessageWithoutSave(ChatMessage message);
    /// Replaces the whole conversation (opening or clearing a session).
    void replaceMessages(ChatMessages messages);
    /// Asks the view to animate the list to its end (300 ms, ease-out) if it is on screen.
    void scrollToBottom();
    /// Shows a transient notice (4 s) at the bottom of the window.
    void showNotice(const QString &text);
    /// The title addMessage gives a session from its first user text (20 UTF-16 units, never
    /// splitting a surrogate pair).
    static QString titleFromText(const QString &text);

    // --- sending (send_message.cpp) ---
    QCoro::Task<> sendMessage();
    QCoro::Task<nlohmann::ordered_json> openAiChat(QString text, QString model,
                                                   std::optional<QString> attachmentBase64);
    /// Composer send button / Enter.
    Q_INVOKABLE void startSendMessage();

    // --- generators (generators/*.cpp) ---
    QCoro::Task<> generateImage(QString prompt, QString style, QString resolution, int imageCount);
    QCoro::Task<> generateArticle(QString topic, QString keywords, QString tone, QString audience,
                                  QString style, QString model);
    QCoro::Task<> generateQuiz(QString topic, QString audience, QString tone, QString structure);
    QCoro::Task<> generateWeather(QString place);
    QCoro::Task<> generateNews(QString topic, QString language);
    QCoro::Task<> switchModel(QString model, QString prompt, QString reason);
    QCoro::Task<> sendGuidance();

    // --- session actions (session_actions.cpp) ---
    /// Start-up: checkApiKey, loadAllSessions, checkForReviewPrompt, initTts, none awaited.
    Q_INVOKABLE void initState();
    /// Shutdown: stop and pause speech.
    Q_INVOKABLE void dispose();
    QCoro::Task<> checkApiKey();
    QCoro::Task<> loadAllSessions();
    QCoro::Task<> initTts();
    /// After the "Start New Chat?" dialog answered yes.
    QCoro::Task<> startNewSession();
    QCoro::Task<> loadSession(QString sessionId);
    QCoro::Task<> clearChats();
    /// The drawer asks for a session's title: the known one, else the stored one (async: emits
    /// sessionTitleLoaded), "New Chat" meanwhile.
    Q_INVOKABLE QString sessionTitle(const QString &sessionId);
    /// The chat mode selector chose `key` (also the one shown): opens the mode's form.
    Q_INVOKABLE void chooseMode(const QString &key);
    Q_INVOKABLE void startNewSessionConfirmed();
    Q_INVOKABLE void startLoadSession(const QString &sessionId);
    Q_INVOKABLE void startClearChats();
    Q_INVOKABLE void logout();

    // --- message actions (message_actions.cpp) ---
    Q_INVOKABLE void sendPredefinedMessage(const QString &prompt);
    Q_INVOKABLE void editMessage(int row);
    Q_INVOKABLE void copyMessage(int row);
    Q_INVOKABLE void shareMessage(int row);
    Q_INVOKABLE void toggleViewMode(int row);
    Q_INVOKABLE void speakMessage(int row);
    Q_INVOKABLE void likeMessage(int row);
    Q_INVOKABLE void dislikeMessage(int row);
    Q_INVOKABLE void reportMessage(int row);
    static QString copyCleaning(const QString &text, bool markdown);
    static QString speechCleaning(const QString &text);

    // --- composer (composer.cpp) ---
    QCoro::Task<> handleAttachment();
    Q_INVOKABLE void startHandleAttachment();
    Q_INVOKABLE void clearAttachment();
    QCoro::Task<> toggleListening();
    Q_INVOKABLE void startToggleListening();

    // --- feedback (feedback/*.cpp) ---
    QCoro::Task<> submitReport(QString content, QString reason);
    Q_INVOKABLE void startSubmitReport(const QString &content, const QString &reason);
    QCoro::Task<> checkForReviewPrompt();
    QCoro::Task<> downloadImage(QString base64);
    Q_INVOKABLE void startDownloadImage(const QString &base64);
    /// The review dialog's "Rate Now": opens the store page when it can, then closes the dialog.
    QCoro::Task<> rateNow();
    Q_INVOKABLE void startRateNow();

    // --- prompt library (prompts/prompt_actions.cpp) ---
    /// Composer "Quick Prompts": opens the quick-prompts sheet while the chat screen is shown.
    Q_INVOKABLE void openPredefinedPromptsModal();
    /// Composer "Configure Prompt": opens the configure-prompt sheet.
    Q_INVOKABLE void openConfigurePromptModal();
    /// A quick prompt was chosen: it replaces the composer text, the list scrolls 100 ms later.
    Q_INVOKABLE void applyPredefinedPrompt(const QString &text);

    // --- forms (generators started from the sheets) ---
    Q_INVOKABLE void startGenerateImage(const QString &prompt, const QString &style,
                                        const QString &resolution, int imageCount);
    Q_INVOKABLE void startGenerateQuiz(const QString &topic, const QString &audience,
                                       const QString &tone, const QString &structure);
    Q_INVOKABLE void startGenerateArticle(const QString &topic, const QString &keywords,
                                          const QString &tone, const QString &audience,
                                          const QString &style, const QString &model);

Q_SIGNALS:
    void messageControllerChanged();
    void fieldsChanged();
    void chatSessionIdChanged();
    void sessionIdsChanged();
    void isSpeakingChanged();
    void isListeningChanged();
    void isDrawerOpenChanged();
    void isLoadingChanged();
    void showSuggestionsChanged();
    void selectedModeChanged();
    void selectedModelChanged();
    void attachedFileChanged();

    /// A transient notice for the view (shown for kNoticeDurationMs).
    void noticeRequested(const QString &text);
    /// The view should animate the list to its end after layout.
    void scrollToBottomRequested();
    /// A stored title arrived for a drawer row.
    void sessionTitleLoaded(const QString &sessionId, const QString &title);

    // Requests to the view to open its sheets and dialogs.
    void articleModalRequested();
    void quizModalRequested();
    void imageModalRequested();
    void configurePromptModalRequested();
    void predefinedPromptsModalRequested();
    void reportDialogRequested(const QString &content, bool isImage);
    void reviewDialogRequested();
    /// "Rate Now" has finished: the review dialog closes.
    void reviewDialogCloseRequested();
    void shareRequested(const QString &text);

private:
    QString m_messageController;
    QString m_quizTopicController;
    QString m_imagePromptController;
    QString m_topicController;
    QString m_keywordController;
    QString m_industryController;
    QString m_highlightsController;
    QString m_targetController;
    QString m_languageController;
    QString m_language2Controller;
    QString m_toneController;
    QString m_textController;
    double m_promptTemperature = 0.7;

    MessageListModel *m_messages = nullptr;
    QString m_chatSessionId;
    QStringList m_sessionIds;
    QHash<QString, QString> m_sessionTitles;
    bool m_isSpeaking = false;
    bool m_isListening = false;
    bool m_isDrawerOpen = false;
    QString m_selectedMode = QStringLiteral("Default");
    QString m_selectedModel = QStringLiteral("gemini-2.0-flash");
    bool m_isLoading = false;
    bool m_showSuggestions = true;
    std::optional<AttachedFile> m_attachedFile;
    nlohmann::ordered_json m_tools;
    int m_screenToken = 0;
    bool m_speechInitialised = false;
    QHash<QString, bool> m_titleReads; // drawer rows whose stored title is being read
};
