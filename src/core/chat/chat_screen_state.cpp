/*
 * Holds what one chat screen shows and announces changes by signals, which QML bindings follow.
 * Setters store a value and emit; the fixed catalogues are static tables turned into variant lists
 * for the view. A new message enters through addMessage, which appends it to the list model,
 * titles the session if needed, starts a save of the whole list under the current session id and
 * asks for a scroll. Since the id decides where a save goes, the id and the messages have to be
 * switched together.
 */
#include "chat_screen_state.h"

#include "app/navigator.h"
#include "chat/message_list_model.h"
#include "chat/tool_catalogue.h"
#include "storage/chat_storage.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <chrono>

// The list model is a child of this object, so QObject deletes it. The screen token is read once,
// here, and so stays the one in force when the state was created.
ChatScreenState::ChatScreenState(QObject *parent)
    : QObject(parent)
    , m_messages(new MessageListModel(this))
    , m_chatSessionId(newSessionId())
    , m_tools(ToolCatalogue::tools())
    , m_screenToken(Navigator::instance()->token())
{
}

ChatScreenState::~ChatScreenState() = default;

const QStringList &ChatScreenState::supportedMimeTypes()
{
    // A function-local static is built on the first call and lives until exit, so the returned
    // reference stays valid for callers that keep it.
    static const QStringList types = {
        QStringLiteral("image/png"),  QStringLiteral("image/jpeg"),     QStringLiteral("image/webp"),
        QStringLiteral("application/pdf"), QStringLiteral("text/plain"), QStringLiteral("audio/mpeg"),
        QStringLiteral("audio/wav"),  QStringLiteral("audio/ogg"),      QStringLiteral("video/mp4"),
        QStringLiteral("video/webm"), QStringLiteral("video/quicktime"),
    };
    return types;
}

const QList<QPair<QString, QString>> &ChatScreenState::modeCatalogue()
{
    // The list order is the selector order. The first key has to match the initial value of
    // m_selectedMode, "Default", capital included.
    static const QList<QPair<QString, QString>> modes = {
        { QStringLiteral("Default"), QStringLiteral("Chatbot") },
        { QStringLiteral("aiArticle"), QStringLiteral("AI Article") },
        { QStringLiteral("aiQuiz"), QStringLiteral("AI Quiz") },
        { QStringLiteral("aiImage"), QStringLiteral("AI Image") },
    };
    return modes;
}

const QList<QPair<QString, QString>> &ChatScreenState::modelCatalogue()
{
    static const QList<QPair<QString, QString>> models = {
        { QStringLiteral("gemini-1.5-flash"), QStringLiteral("Gemini 1.5") },
        { QStringLiteral("gpt-4o-mini"), QStringLiteral("GPT4o Mini") },
        { QStringLiteral("gpt-4"), QStringLiteral("GPT-4") },
        { QStringLiteral("gpt-4o"), QStringLiteral("GPT-4o") },
        { QStringLiteral("grok-2"), QStringLiteral("Grok-2") },
        { QStringLiteral("gemini-1.5-pro"), QStringLiteral("Gemini 1.5 Pro") },
        { QStringLiteral("deepseek-reasoner"), QStringLiteral("Deepseek R1") },
        { QStringLiteral("deepseek-chat"), QStringLiteral("Deepseek V3") },
        { QStringLiteral("gemini-2.0-flash"), QStringLiteral("Gemini 2") },
        { QStringLiteral("gemini-2.0-pro"), QStringLiteral("Gemini 2 Pro") },
    };
    return models;
}

QString ChatScreenState::modelDisplayName(const QString &id)
{
    // The comparison is exact, so "gpt-4" gives "GPT-4" and never stops at "gpt-4o"; an unknown id
    // falls through and is returned as it came.
    for (const auto &[modelId, name] : modelCatalogue()) {
        if (modelId == id)
            return name;
    }
    return id;
}

QString ChatScreenState::newSessionId()
{
    using namespace std::chrono;
    // 1500 µs gives 1 ms. Before the epoch, -1 µs gives -((1 + 999) / 1000) = -1, where plain
    // integer division would round towards zero and give 0.
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    // Floor division, so a clock before the epoch still drops the last three digits correctly.
    const auto millis = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
    return QString::number(millis);
}

QVariantList ChatScreenState::modes() const
{
    // Each pair becomes a map because QML can read map entries by name, which it can't do with a
    // QPair.
    QVariantList out;
    for (const auto &[key, name] : modeCatalogue())
        out.append(QVariantMap { { QStringLiteral("key"), key }, { QStringLiteral("name"), name } });
    return out;
}

QVariantList ChatScreenState::models() const
{
    QVariantList out;
    for (const auto &[id, name] : modelCatalogue())
        out.append(QVariantMap { { QStringLiteral("id"), id }, { QStringLiteral("name"), name } });
    return out;
}

// --- plain setters: each change notifies the view (the "redraw") ---

#define QM_TEXT_SETTER(Setter, member, signal)                                                     \
    void ChatScreenState::Setter(const QString &t)                                                 \
    {                                                                                              \
        if (member == t)                                                                           \
            return;                                                                                \
        member = t;                                                                                \
        Q_EMIT signal();                                                                           \
    }

// Each setter generated here returns early on an equal value, which keeps a two-way binding
// between a field and its property from looping. The form texts share fieldsChanged, so a change
// to one makes the bindings on all of them evaluate again.
QM_TEXT_SETTER(setMessageController, m_messageController, messageControllerChanged)
QM_TEXT_SETTER(setQuizTopicController, m_quizTopicController, fieldsChanged)
QM_TEXT_SETTER(setImagePromptController, m_imagePromptController, fieldsChanged)
QM_TEXT_SETTER(setTopicController, m_topicController, fieldsChanged)
QM_TEXT_SETTER(setKeywordController, m_keywordController, fieldsChanged)
QM_TEXT_SETTER(setIndustryController, m_industryController, fieldsChanged)
QM_TEXT_SETTER(setHighlightsController, m_highlightsController, fieldsChanged)
QM_TEXT_SETTER(setTargetController, m_targetController, fieldsChanged)
QM_TEXT_SETTER(setLanguageController, m_languageController, fieldsChanged)
QM_TEXT_SETTER(setLanguage2Controller, m_language2Controller, fieldsChanged)
QM_TEXT_SETTER(setToneController, m_toneController, fieldsChanged)
QM_TEXT_SETTER(setTextController, m_textController, fieldsChanged)
QM_TEXT_SETTER(setChatSessionId, m_chatSessionId, chatSessionIdChanged)
QM_TEXT_SETTER(setSelectedMode, m_selectedMode, selectedModeChanged)
QM_TEXT_SETTER(setSelectedModel, m_selectedModel, selectedModelChanged)
#undef QM_TEXT_SETTER

#define QM_BOOL_SETTER(Setter, member, signal)                                                     \
    void ChatScreenState::Setter(bool v)                                                           \
    {                                                                                              \
        if (member == v)                                                                           \
            return;                                                                                \
        member = v;                                                                                \
        Q_EMIT signal();                                                                           \
    }

QM_BOOL_SETTER(setIsSpeaking, m_isSpeaking, isSpeakingChanged)
QM_BOOL_SETTER(setIsListening, m_isListening, isListeningChanged)
QM_BOOL_SETTER(setIsDrawerOpen, m_isDrawerOpen, isDrawerOpenChanged)
QM_BOOL_SETTER(setIsLoading, m_isLoading, isLoadingChanged)
QM_BOOL_SETTER(setShowSuggestions, m_showSuggestions, showSuggestionsChanged)
#undef QM_BOOL_SETTER

void ChatScreenState::setSessionIds(const QStringList &ids)
{
    // Emits even when the list is equal to the old one, unlike the setters above.
    m_sessionIds = ids;
    Q_EMIT sessionIdsChanged();
}

void ChatScreenState::setSessionTitle(const QString &id, const QString &title)
{
    // Replaces an earlier title for the same id. The ids don't change here, but their signal makes
    // bindings on sessionIds evaluate again and so pick up the new title.
    m_sessionTitles.insert(id, title);
    Q_EMIT sessionIdsChanged();
}

const ChatMessages &ChatScreenState::messageList() const
{
    // This is a reference to the live list, so code that needs the messages as they stand now,
    // across a wait, has to take a copy.
    return m_messages->list();
}

void ChatScreenState::setAttachedFile(std::optional<AttachedFile> file)
{
    // An empty optional clears the attachment. The one signal covers all four attachment
    // properties, since each is derived from this member.
    m_attachedFile = std::move(file);
    Q_EMIT attachedFileChanged();
}

QString ChatScreenState::attachedFileName() const
{
    return m_attachedFile ? m_attachedFile->name : QString();
}

bool ChatScreenState::attachedFileIsThumbnail() const
{
    if (!m_attachedFile)
        return false;
    // "Scan.PNG" gives "png". In a name without a dot the whole name is tested, so a file called
    // just "png" counts as a thumbnail.
    const QString &name = m_attachedFile->name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = (dot < 0 ? name : name.mid(dot + 1)).toLower();
    return ext.contains(QLatin1String("jpg")) || ext.contains(QLatin1String("png"));
}

QString ChatScreenState::attachedFileUrl() const
{
    return m_attachedFile ? QUrl::fromLocalFile(m_attachedFile->path).toString() : QString();
}

// --- the conversation ---

QString ChatScreenState::titleFromText(const QString &text)
{
    constexpr int kTitleUnits = 20;
    // The limit counts UTF-16 units, not visible characters. If unit 20 is the first half of an
    // emoji, the cut moves to 19 and the emoji is dropped whole.
    if (text.size() <= kTitleUnits)
        return text;
    int cut = kTitleUnits;
    // Never leave half of a surrogate pair at the end: cut before the pair instead.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

void ChatScreenState::addMessage(ChatMessage message)
{
    // Role and text are read before the append, because the message is moved from there and can't
    // be relied on afterwards.
    const bool isUser = Msg::field(message, Msg::kRole) == QLatin1String(Msg::kUser);
    const QString text = Msg::field(message, Msg::kText);
    m_messages->append(std::move(message));

    // Only a session without a title gets one, so later user messages leave the first title alone.
    if (isUser && !m_sessionTitles.contains(m_chatSessionId))
        setSessionTitle(m_chatSessionId, titleFromText(text));

    // Looked up after the titling step, so the first user message is already saved with its own
    // title. "New Chat" serves while only bot messages exist.
    const QString title = m_sessionTitles.value(m_chatSessionId, QStringLiteral("New Chat"));
    // Not awaited: the store keeps saves in order and writes off the UI thread.
    [](QString id, ChatMessages list, QString t) -> QCoro::Task<> {
        // The lambda captures nothing and takes its values as parameters, which are kept in the
        // coroutine frame. Captures would be destroyed with the temporary lambda while the save is
        // still suspended.
        try {
            co_await ChatStorage::saveSession(std::move(id), std::move(list), std::move(t));
        } catch (...) {
            // A failed save is not reported; the next append saves the whole list again.
        }
    }(m_chatSessionId, m_messages->list(), title);

    scrollToBottom();
}

void ChatScreenState::appendMessageWithoutSave(ChatMessage message)
{
    // The record is in the list all the same, so if it is still there at the next addMessage, it
    // is saved with the rest.
    m_messages->append(std::move(message));
}

void ChatScreenState::replaceMessages(ChatMessages messages)
{
    // Changes neither the session id nor the store. The caller sets the matching id, or the next
    // addMessage would save this list under the old session.
    m_messages->reset(std::move(messages));
}

void ChatScreenState::scrollToBottom()
{
    // The view runs the animation after the frame that lays the new message out, and only when
    // the list is on screen.
    Q_EMIT scrollToBottomRequested();
}

void ChatScreenState::showNotice(const QString &text)
{
    // The text is passed on unchanged, so text from outside has to go through KeyMask::mask before
    // it gets here.
    Q_EMIT noticeRequested(text);
}
