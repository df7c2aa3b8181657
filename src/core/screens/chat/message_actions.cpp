/*
 * Carries out the choices made on one chat message, which is addressed by its row in the
 * conversation's message list. An action typically checks the row, reads the text or picture,
 * hands it to a platform service and reports back through signals such as noticeRequested(). Slow
 * platform calls run as coroutines given to Async::start(), with logFailure() as their failure
 * handler. m_isSpeaking ties the speech methods together: speakMessage() raises it, and it drops
 * on the next speakMessage() call or when the engine's finished signal arrives, which is followed
 * only once initTts() has completed.
 */
#include "message_actions.h"

#include "base/async.h"
#include "base/logging.h"
#include "conversation/conversation.h"
#include "markdown/markdown_plain_text.h"
#include "platform/clipboard.h"
#include "platform/gallery_saver.h"
#include "platform/share_service.h"
#include "platform/text_to_speech.h"
#include "screens/chat/composer_state.h"
#include "screens/screen_token.h"

#include <QDateTime>
#include <QPointer>
#include <QRegularExpression>

#include <stdexcept>

namespace {
const QString kSharedImageText = QStringLiteral("Generated Image from Quillmate");
const QString kImageMimeType = QStringLiteral("image/png");
constexpr int kSaveQuality = 100;

// The markdown marks both cleanings strip, in their order.
QString stripMarkdown(QString text)
{
    // The patterns are static, so each is compiled once. "## See [Docs](a.b) and `run`" loses "##
    // ", then the backticks, and the link step keeps just the label: "See Docs and run".
    static const QRegularExpression heading(QStringLiteral("#{1,6}\\s"));
    static const QRegularExpression link(QStringLiteral("\\[(.*?)\\]\\(.*?\\)"));
    text.remove(heading);
    text.remove(QLatin1Char('*'));
    text.remove(QLatin1Char('`'));
    text.remove(QStringLiteral("- "));
    text.replace(link, QStringLiteral("\\1"));
    return text;
}

// Share, clipboard and speech failures end the action; they leave a line in the debug log.
void logFailure(const QString &failure)
{
    qCDebug(lcPlatform).noquote() << QStringLiteral("Message action failed: ") + failure;
}
} // namespace

// The conversation and composer are used without null checks and are not owned, so both must
// outlive this object. The reactions are its child and go with it. The screen token is taken now,
// for downloadImage() to compare later.
MessageActions::MessageActions(Conversation *conversation, ComposerState *composer, QObject *parent)
    : QObject(parent)
    , m_conversation(conversation)
    , m_composer(composer)
    , m_reactions(new MessageReactions(this))
    , m_screenToken(ScreenToken::current())
{
}

void MessageActions::setIsSpeaking(bool speaking)
{
    // Stopping by hand and the engine's finished signal can both ask for false; the second request
    // ends here, so the property signals once.
    if (m_isSpeaking == speaking)
        return;
    m_isSpeaking = speaking;
    Q_EMIT isSpeakingChanged();
}

QString MessageActions::copyCleaning(const QString &text, bool markdown)
{
    // Three or more newlines become two: "a\n\n\n\nb" turns into "a\n\nb", while a single blank
    // line stays.
    static const QRegularExpression blankRun(QStringLiteral("\\n{3,}"));
    QString out = text;
    if (markdown)
        out = stripMarkdown(out);
    else
        out.replace(blankRun, QStringLiteral("\n\n"));
    return out.trimmed();
}

QString MessageActions::speechCleaning(const QString &text)
{
    // Only letters and underscores count between the colons, so a time such as 10:30:45 survives
    // while ":tada:" goes. "Done :tada: ☀" ends as "Done", since U+2600 falls in the symbols range
    // and the final trim drops the spaces left behind.
    static const QRegularExpression shortcode(QStringLiteral(":[a-zA-Z_]+:"));
    static const QRegularExpression pictographs(QStringLiteral("[\\x{1F300}-\\x{1F9FF}]"));
    static const QRegularExpression symbols(QStringLiteral("[\\x{2600}-\\x{26FF}]"));
    QString out = stripMarkdown(text);
    out.remove(shortcode);
    out.remove(pictographs);
    out.remove(symbols);
    return out.trimmed();
}

void MessageActions::editMessage(int row)
{
    if (!m_conversation->messages()->isValidRow(row))
        return;
    m_composer->setText(m_conversation->messages()->at(row).textOrEmpty());
    Q_EMIT scrollToEndRequested();
}

void MessageActions::copyMessage(int row)
{
    if (!m_conversation->messages()->isValidRow(row))
        return;
    const ChatMessage &m = m_conversation->messages()->at(row);
    Clipboard *clipboard = Clipboard::instance();
    // Without a clipboard the action ends before the notice, which would otherwise announce a copy
    // that did not happen.
    if (!clipboard)
        return;
    clipboard->setText(copyCleaning(m.textOrEmpty(), m.isMarkdown()));
    Q_EMIT noticeRequested(tr("Text copied to clipboard!"));
}

void MessageActions::copyAsMarkdown(int row)
{
    if (m_conversation->messages()->isValidRow(row))
        putOnClipboard(m_conversation->messages()->at(row).textOrEmpty());
}

void MessageActions::copyAsPlainText(int row)
{
    // The conversion is done by MarkdownPlainText, not by stripMarkdown(), so the result may
    // differ from what copyMessage() gives.
    if (m_conversation->messages()->isValidRow(row))
        putOnClipboard(MarkdownPlainText::fromMarkdown(m_conversation->messages()->at(row).textOrEmpty()));
}

void MessageActions::putOnClipboard(const QString &text)
{
    Clipboard *clipboard = Clipboard::instance();
    if (!clipboard)
        return;
    clipboard->setText(text);
    Q_EMIT noticeRequested(tr("Text copied to clipboard!"));
}

void MessageActions::shareMessage(int row)
{
    if (!m_conversation->messages()->isValidRow(row))
        return;
    ShareService *share = ShareService::instance();
    if (!share)
        return;
    const ChatMessage &m = m_conversation->messages()->at(row);
    if (!m.hasImage()) {
        Async::start(share->shareText(m.textOrEmpty()), this, logFailure);
        return;
    }
    // The strict option makes malformed input fail as a whole; by default Qt skips invalid
    // characters and would return damaged bytes.
    const auto decoded = QByteArray::fromBase64Encoding(*m.image, QByteArray::AbortOnBase64DecodingErrors);
    // A message whose "image" is not base64 has nothing to share.
    if (!decoded)
        return;
    Async::start(share->shareFile(*decoded, kImageMimeType, kSharedImageText), this, logFailure);
}

void MessageActions::toggleViewMode(int row)
{
    m_conversation->toggleViewMode(row);
}

void MessageActions::showVersion(int row, int index)
{
    m_conversation->showVersion(row, index);
}

void MessageActions::speakMessage(int row)
{
    if (!m_conversation->messages()->isValidRow(row))
        return;
    TextToSpeech *tts = TextToSpeech::instance();
    if (!tts)
        return;
    // One flag serves all messages, so a call for a different row while speech is on also just
    // stops it; reading that row takes another call.
    if (m_isSpeaking) {
        Async::start(tts->stop(), this, logFailure);
        setIsSpeaking(false);
        return;
    }
    const QString cleaned = speechCleaning(m_conversation->messages()->at(row).textOrEmpty());
    // The lambda takes its values as parameters because those are copied into the coroutine frame,
    // whereas captures would die with the temporary lambda at the end of this statement. This
    // object may be destroyed during the wait, hence the QPointer.
    Async::start(
        [](QPointer<MessageActions> self, QPointer<TextToSpeech> tts, QString text) -> QCoro::Task<> {
            co_await tts->speak(text);
            if (self)
                self->setIsSpeaking(true);
        }(this, tts, cleaned),
        this, logFailure);
}

void MessageActions::likeMessage(int row)
{
    if (m_conversation->messages()->isValidRow(row))
        m_reactions->set(m_conversation->sessionId(), row, m_conversation->messages()->at(row).textOrEmpty(),
                         MessageReactions::Liked);
    Q_EMIT noticeRequested(tr("You liked this response!"));
}

void MessageActions::dislikeMessage(int row)
{
    if (m_conversation->messages()->isValidRow(row))
        m_reactions->set(m_conversation->sessionId(), row, m_conversation->messages()->at(row).textOrEmpty(),
                         MessageReactions::Disliked);
    Q_EMIT noticeRequested(tr("You disliked this response."));
}

void MessageActions::copyCode(const QString &code)
{
    Clipboard *clipboard = Clipboard::instance();
    if (!clipboard)
        return;
    clipboard->setText(code);
    Q_EMIT noticeRequested(tr("Code copied to clipboard!"));
}

void MessageActions::copyLink(const QString &address)
{
    Clipboard *clipboard = Clipboard::instance();
    // An empty address leaves the clipboard's present content alone.
    if (!clipboard || address.isEmpty())
        return;
    clipboard->setText(address);
    Q_EMIT noticeRequested(tr("Link address copied to clipboard!"));
}

void MessageActions::reportMessage(int row)
{
    if (!m_conversation->messages()->isValidRow(row))
        return;
    const ChatMessage &m = m_conversation->messages()->at(row);
    // The picture wins when a message has both. For text, has_value() tests presence, not length,
    // so an empty stored text still counts as content.
    if (m.hasImage())
        Q_EMIT reportDialogRequested(QString::fromLatin1(*m.image), true, true);
    else
        Q_EMIT reportDialogRequested(m.textOrEmpty(), false, m.text.has_value());
}

QCoro::Task<> MessageActions::downloadImage(QString base64)
{
    // Both are read before the first co_await, because afterwards this object may no longer exist
    // and its members must not be touched. The base64 parameter is taken by value for the same
    // reason: it has to last across the waits.
    QPointer<MessageActions> self(this);
    const int token = m_screenToken;
    try {
        GallerySaver *saver = GallerySaver::instance();
        if (!saver)
            throw std::runtime_error("No gallery saver on this platform");
        // A refusal is not treated as an error: it is logged and the user gets no notice.
        if (!co_await saver->requestPermission()) {
            qCDebug(lcPlatform).noquote() << QStringLiteral("Storage/Photos permission denied");
            co_return;
        }
        auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw std::runtime_error("Invalid base64 image data");
        // The millisecond timestamp gives saves made at different moments different names.
        const QString name =
            QStringLiteral("my_image_") + QString::number(QDateTime::currentMSecsSinceEpoch());
        // An empty result leads to the failure notice below, while an exception skips the notice
        // and is only logged.
        const std::optional<QString> saved = co_await saver->saveImage(decoded.decoded, kSaveQuality, name);
        // The picture is already handled by now; only the notice depends on this object being
        // alive and on its screen token still being current.
        if (self && ScreenToken::isCurrent(token))
            Q_EMIT self->noticeRequested(saved ? tr("Image saved to Gallery") : tr("Failed to save image"));
    } catch (const std::exception &error) {
        // A failed save only leaves a line in the debug log.
        qCDebug(lcPlatform).noquote() << QStringLiteral("Error saving image: ") + QString::fromUtf8(error.what());
    }
}

void MessageActions::startDownloadImage(const QString &base64)
{
    Async::start(downloadImage(base64), this, logFailure);
}

void MessageActions::startDownloadImageAt(int row)
{
    if (!m_conversation->messages()->isValidRow(row))
        return;
    const ChatMessage &m = m_conversation->messages()->at(row);
    if (!m.hasImage())
        return;
    const QString base64 = QString::fromLatin1(*m.image);
    Async::start(downloadImage(base64), this, logFailure);
}

QCoro::Task<> MessageActions::initTts()
{
    // The engine can disappear during any of the waits below, so the pointer is tested again
    // before each further call on it.
    QPointer<TextToSpeech> tts(TextToSpeech::instance());
    if (!tts)
        co_return;
    QPointer<MessageActions> self(this);
    co_await tts->setLanguage(QStringLiteral("en-US"));
    if (!tts)
        co_return;
    co_await tts->setPitch(1.0);
    if (!tts)
        co_return;
    co_await tts->setSpeechRate(0.5);
    // Testing the flag here, after the last wait, also covers overlapping calls: whichever arrives
    // first sets it and connects, and the others leave, so finished is connected once. self is
    // tested first because reading the flag needs a living object.
    if (!self || !tts || m_speechInitialised)
        co_return;
    m_speechInitialised = true;
    connect(tts, &TextToSpeech::finished, this, [this] { setIsSpeaking(false); });
}

void MessageActions::stopSpeech()
{
    TextToSpeech *tts = TextToSpeech::instance();
    if (!tts)
        return;
    // Neither call is waited for, since this is a plain function; each reports its own failure to
    // the log.
    Async::start(tts->stop(), this, logFailure);
    Async::start(tts->pause(), this, logFailure);
}
