// Actions on one message of the list, and the starter suggestions that send a prompt.
#include "chat/chat_screen_state.h"

#include "platform/clipboard.h"
#include "platform/share_service.h"
#include "platform/text_to_speech.h"

#include <QPointer>
#include <QRegularExpression>

namespace {
const QString kCopiedNotice = QStringLiteral("Text copied to clipboard!");
const QString kLikedNotice = QStringLiteral("You liked this response!");
const QString kDislikedNotice = QStringLiteral("You disliked this response.");
const QString kSharedImageText = QStringLiteral("Generated Image from Quillmate");
const QString kImageMimeType = QStringLiteral("image/png");

// Runs an action nobody waits for. The catch sits inside the coroutine because the returned task
// is dropped by the callers.
QCoro::Task<> detached(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        // Share, clipboard and speech failures are not reported; the action just ends.
    }
}

// The markdown marks both cleanings strip, in their order.
QString stripMarkdown(QString text)
{
    // Removes the hashes together with the one whitespace character after them: "## Title" becomes
    // "Title". Hashes with no whitespace behind them stay.
    static const QRegularExpression heading(QStringLiteral("#{1,6}\\s"));
    static const QRegularExpression link(QStringLiteral("\\[(.*?)\\]\\(.*?\\)"));
    text.remove(heading);
    text.remove(QLatin1Char('*'));
    text.remove(QLatin1Char('`'));
    text.remove(QStringLiteral("- "));
    // Keeps the label and drops the target: "[docs](page)" becomes "docs". Stars and backticks are
    // already gone, so "[**docs**](page)" gives "docs" too.
    text.replace(link, QStringLiteral("\\1"));
    return text;
}
} // namespace

// Markdown text loses its marks but keeps its blank lines. Other text keeps its marks, and three
// or more line breaks in a row shrink to two: "a\n\n\n\nb" becomes "a\n\nb". Both are trimmed at
// the ends.
QString ChatScreenState::copyCleaning(const QString &text, bool markdown)
{
    static const QRegularExpression blankRun(QStringLiteral("\\n{3,}"));
    QString out = text;
    if (markdown)
        out = stripMarkdown(out);
    else
        out.replace(blankRun, QStringLiteral("\n\n"));
    return out.trimmed();
}

QString ChatScreenState::speechCleaning(const QString &text)
{
    // Matches ":smile:" and ":thumbs_up:", while the digits in "10:30:45" keep a time from being
    // taken for a shortcode. stripMarkdown leaves underscores alone, so such names arrive here
    // whole.
    static const QRegularExpression shortcode(QStringLiteral(":[a-zA-Z_]+:"));
    static const QRegularExpression pictographs(QStringLiteral("[\\x{1F300}-\\x{1F9FF}]"));
    static const QRegularExpression symbols(QStringLiteral("[\\x{2600}-\\x{26FF}]"));
    QString out = stripMarkdown(text);
    out.remove(shortcode);
    out.remove(pictographs);
    out.remove(symbols);
    return out.trimmed();
}

void ChatScreenState::sendPredefinedMessage(const QString &prompt)
{
    // The prompt must be in the field before the send starts, since sendMessage() takes its text
    // from there. While another answer is loading, the prompt just stays in the field.
    setMessageController(prompt);
    setShowSuggestions(false);
    startSendMessage();
}

// Copies the text into the input field; the record in the list is not changed, and sending adds a
// new message.
void ChatScreenState::editMessage(int row)
{
    if (row < 0 || row >= m_messages->rowCount())
        return;
    setMessageController(Msg::field(m_messages->at(row), Msg::kText));
    scrollToBottom();
}

void ChatScreenState::copyMessage(int row)
{
    if (row < 0 || row >= m_messages->rowCount())
        return;
    const ChatMessage &m = m_messages->at(row);
    // The cleaning follows how the message is currently shown, so toggling the view changes what
    // is copied.
    const bool markdown = Msg::field(m, Msg::kViewMode) == QLatin1String(Msg::kMarkdown);
    const QString cleaned = copyCleaning(Msg::field(m, Msg::kText), markdown);
    Clipboard *clipboard = Clipboard::instance();
    if (!clipboard)
        return;
    // The notice comes after this call, so without a clipboard the user isn't told that anything
    // was copied.
    clipboard->setText(cleaned);
    showNotice(kCopiedNotice);
}

void ChatScreenState::shareMessage(int row)
{
    if (row < 0 || row >= m_messages->rowCount())
        return;
    ShareService *share = ShareService::instance();
    if (!share)
        return;
    const ChatMessage &m = m_messages->at(row);
    // The presence of the image field decides, as for the model's HasImageRole; a message with an
    // image is shared without its own text.
    if (!m.contains(Msg::kImage)) {
        detached(share->shareText(Msg::field(m, Msg::kText)));
        return;
    }
    // By default Qt skips characters that are not base64 and decodes the rest; the abort option
    // turns such input into a failure instead. Characters outside Latin-1 become "?" first, which
    // is not base64 either.
    const auto decoded = QByteArray::fromBase64Encoding(Msg::field(m, Msg::kImage).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // A record whose "image" is not base64 has nothing to share.
    if (!decoded)
        return;
    detached(share->shareFile(*decoded, kImageMimeType, kSharedImageText));
}

void ChatScreenState::toggleViewMode(int row)
{
    if (row < 0 || row >= m_messages->rowCount())
        return;
    // Any mode other than markdown counts as raw here and so switches to markdown.
    const bool markdown =
            Msg::field(m_messages->at(row), Msg::kViewMode) == QLatin1String(Msg::kMarkdown);
    // Changed in the record itself: the session's next save carries it to the store.
    m_messages->setField(row, Msg::kViewMode, markdown ? Msg::kRaw : Msg::kMarkdown);
}

void ChatScreenState::speakMessage(int row)
{
    if (row < 0 || row >= m_messages->rowCount())
        return;
    TextToSpeech *tts = TextToSpeech::instance();
    if (!tts)
        return;
    // While speech is on, a press on any valid row only stops it; that row's text is not started.
    if (m_isSpeaking) {
        detached(tts->stop());
        setIsSpeaking(false);
        return;
    }
    const QString cleaned = speechCleaning(Msg::field(m_messages->at(row), Msg::kText));
    // Everything the coroutine needs is passed as a parameter, since parameters are copied into
    // its frame. Captures would belong to the temporary lambda, which is gone once this statement
    // ends.
    detached([](QPointer<ChatScreenState> self, QPointer<TextToSpeech> tts,
                QString text) -> QCoro::Task<> {
        co_await tts->speak(text);
        if (self)
            self->setIsSpeaking(true);
    }(this, tts, cleaned));
}

void ChatScreenState::likeMessage(int row)
{
    // The row has no effect: the reaction is only acknowledged and nothing is stored.
    Q_UNUSED(row)
    showNotice(kLikedNotice);
}

void ChatScreenState::dislikeMessage(int row)
{
    Q_UNUSED(row)
    showNotice(kDislikedNotice);
}

void ChatScreenState::reportMessage(int row)
{
    // This keeps a row that is no longer in the list from reaching at().
    if (row < 0 || row >= m_messages->rowCount())
        return;
    const ChatMessage &m = m_messages->at(row);
    // The flag tells the dialog how to read the first argument: true for the image's encoded data,
    // false for plain text.
    if (m.contains(Msg::kImage))
        Q_EMIT reportDialogRequested(Msg::field(m, Msg::kImage), true);
    else
        Q_EMIT reportDialogRequested(Msg::field(m, Msg::kText), false);
}
