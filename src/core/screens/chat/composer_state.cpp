/*
 * Holds what the user is about to send: the field text, one attachment and the listening flag.
 * Long text is folded out of the field: m_fieldText carries a marker character, PastedTexts keeps
 * the text behind it, and text() joins the two, so each change of the field is passed to
 * PastedTexts before the change signals go out. Picked and dropped files go through attachFile(),
 * pasted pictures through pasteImage(), and both end in setAttachedFile(). Picking and voice input
 * are coroutines that check after a wait whether this object still exists before they touch it.
 */
#include "composer_state.h"

#include "base/async.h"
#include "base/logging.h"
#include "platform/clipboard.h"
#include "platform/file_picker.h"
#include "platform/mime_lookup.h"
#include "platform/speech_recognizer.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace {
// The extensions the picker offers, in order, and the type each stands for.
const QList<QPair<QString, QString>> &extensionTypes()
{
    static const QList<QPair<QString, QString>> table = {
        { QStringLiteral("png"), QStringLiteral("image/png") },
        { QStringLiteral("jpeg"), QStringLiteral("image/jpeg") },
        { QStringLiteral("jpg"), QStringLiteral("image/jpeg") },
        { QStringLiteral("webp"), QStringLiteral("image/webp") },
        { QStringLiteral("pdf"), QStringLiteral("application/pdf") },
        { QStringLiteral("txt"), QStringLiteral("text/plain") },
        { QStringLiteral("mp3"), QStringLiteral("audio/mpeg") },
        { QStringLiteral("wav"), QStringLiteral("audio/wav") },
        { QStringLiteral("ogg"), QStringLiteral("audio/ogg") },
        { QStringLiteral("mp4"), QStringLiteral("video/mp4") },
        { QStringLiteral("webm"), QStringLiteral("video/webm") },
        { QStringLiteral("mov"), QStringLiteral("video/quicktime") },
    };
    return table;
}

QStringList offeredExtensions()
{
    QStringList extensions;
    for (const auto &[extension, type] : extensionTypes())
        extensions.append(extension);
    return extensions;
}

// The text after the last "." of the name; the whole name when it has no dot.
QString extensionOf(const QString &name)
{
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    // Only the last dot counts: "a.tar.gz" gives "gz", ".png" gives "png", and "notes." gives an
    // empty string.
    return dot < 0 ? name : name.mid(dot + 1);
}

// "" when no type is known.
QString mimeTypeOf(const QString &name)
{
    // Lower-cased because the table is matched exactly: "Clip.MOV" becomes "mov" and yields
    // "video/quicktime". The table goes first, so MimeLookup decides only for extensions it does
    // not list.
    const QString extension = extensionOf(name).toLower();
    for (const auto &[known, type] : extensionTypes()) {
        if (known == extension)
            return type;
    }
    return MimeLookup::byFileName(name);
}
} // namespace

ComposerState::ComposerState(QObject *parent)
    : QObject(parent), m_pastedTexts(new PastedTexts(this)), m_sentAttachments(new SentAttachments(this))
{
}

// The types attachFile() accepts. The list is kept apart from extensionTypes(), so an extension
// added there also needs its type here, or the picker would offer files that are then refused.
// "jpg" and "jpeg" share one entry.
const QStringList &ComposerState::supportedMimeTypes()
{
    static const QStringList types = {
        QStringLiteral("image/png"),  QStringLiteral("image/jpeg"),     QStringLiteral("image/webp"),
        QStringLiteral("application/pdf"), QStringLiteral("text/plain"), QStringLiteral("audio/mpeg"),
        QStringLiteral("audio/wav"),  QStringLiteral("audio/ogg"),      QStringLiteral("video/mp4"),
        QStringLiteral("video/webm"), QStringLiteral("video/quicktime"),
    };
    return types;
}

QString ComposerState::text() const
{
    return m_pastedTexts->expand(m_fieldText);
}

// Takes full text, not field text. When the field holds a marker, the comparison has to be made
// with the expanded text; if that already matches, the field and its folded pastes stay as they
// are instead of being rebuilt.
void ComposerState::setText(const QString &text)
{
    if (m_fieldText == text && !m_pastedTexts->holdsMarker(m_fieldText))
        return;
    if (this->text() == text)
        return;
    replaceText(text);
}

void ComposerState::replaceText(const QString &text)
{
    // Must come before fold(): the old markers leave with the old field text, and clearing later
    // would drop the text folded just below.
    m_pastedTexts->clear();
    // An edited or dictated message of a megabyte would block the field like a pasted one.
    QChar marker;
    if (text.size() >= PastedTexts::kFoldChars)
        marker = m_pastedTexts->fold(text, QString());
    // A null marker means nothing was folded, either because the text is short or because fold()
    // gave none; the field then takes the text itself. Otherwise the field holds just the one
    // marker character.
    m_fieldText = marker.isNull() ? text : QString(marker);
    m_pastedTexts->follow(m_fieldText);
    Q_EMIT fieldTextChanged();
    Q_EMIT textChanged();
}

// For edits of the field itself, markers included. Unlike replaceText() it neither clears the
// pasted texts nor folds anything, so markers that remain in the edited text keep their meaning.
void ComposerState::setFieldText(const QString &fieldText)
{
    if (m_fieldText == fieldText)
        return;
    m_fieldText = fieldText;
    m_pastedTexts->follow(m_fieldText);
    Q_EMIT fieldTextChanged();
    Q_EMIT textChanged();
}

// Has three outcomes: an invalid QVariant when nothing was folded, a one-character string with the
// marker to put in the field, or, for a paste over the limit, a notice and a valid QVariant
// without a marker. The field is not changed here.
QVariant ComposerState::foldPaste()
{
    Clipboard *clipboard = Clipboard::instance();
    if (!clipboard)
        return {};
    const QString pasted = clipboard->heldText();
    if (!m_pastedTexts->wantsFolding(pasted))
        return {};
    // A paste is held to an attachment's size, as text piped to --ask is.
    if (pasted.size() > kMaxAttachmentBytes || pasted.toUtf8().size() > kMaxAttachmentBytes) {
        // Either count can lead here. UTF-8 never needs fewer bytes than the string has UTF-16
        // units, so the cheap length test spares converting a paste that is certainly too large;
        // the second catches text such as "é", one unit but two bytes.
        Q_EMIT noticeRequested(tr("File size exceeds the 7MB limit."));
        return QVariant(QStringLiteral(""));
    }
    const QChar marker = m_pastedTexts->fold(pasted, m_fieldText);
    return marker.isNull() ? QVariant() : QVariant(QString(marker));
}

QString ComposerState::pastedText(const QString &marker) const
{
    // A marker is exactly one QChar; a longer or empty argument gives a null string without a
    // lookup.
    return marker.size() == 1 ? m_pastedTexts->textOf(marker.at(0)) : QString();
}

// Without a marker in the selection the clipboard is left untouched and the result is false, so
// the caller can tell that nothing was copied here.
bool ComposerState::copyUnfolded(const QString &selected)
{
    Clipboard *clipboard = Clipboard::instance();
    if (!clipboard || !m_pastedTexts->holdsMarker(selected))
        return false;
    clipboard->setText(m_pastedTexts->expand(selected));
    return true;
}

void ComposerState::setAttachedFile(std::optional<AttachedFile> file)
{
    m_attachedFile = std::move(file);
    Q_EMIT attachedFileChanged();
}

QString ComposerState::attachedFileName() const
{
    return m_attachedFile ? m_attachedFile->name : QString();
}

bool ComposerState::attachedFileIsThumbnail() const
{
    if (!m_attachedFile)
        return false;
    // Judged by the name alone, so a pasted picture qualifies through the name pasteImage() gives
    // it, and "PHOTO.JPG" through lower-casing.
    const QString ext = extensionOf(m_attachedFile->name).toLower();
    return ext.contains(QLatin1String("jpg")) || ext.contains(QLatin1String("png"));
}

// The fixed PNG type of the data URL relies on pasteImage(), which leaves the path empty and
// encodes its picture as PNG. Another source of attachments without a path would have to supply
// PNG bytes too.
QString ComposerState::attachedFileUrl() const
{
    if (!m_attachedFile)
        return {};
    // A pasted picture has no file: its bytes are shown directly.
    if (m_attachedFile->path.isEmpty())
        return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(m_attachedFile->bytes.toBase64());
    return QUrl::fromLocalFile(m_attachedFile->path).toString();
}

void ComposerState::setIsListening(bool listening)
{
    if (m_isListening == listening)
        return;
    m_isListening = listening;
    Q_EMIT isListeningChanged();
}

void ComposerState::reportFailure(const QString &failure)
{
    // If stop() throws, toggleListening() does not reach its own reset, so the flag is cleared
    // here.
    setIsListening(false);
    Q_EMIT noticeRequested(tr("Something went wrong: %1").arg(failure));
}

QCoro::Task<> ComposerState::handleAttachment()
{
    FilePicker *picker = FilePicker::instance();
    if (!picker)
        co_return;
    // The object can be destroyed while the picker is open, so `self` is tested before
    // attachFile() is called. A cancelled pick leaves the current attachment in place.
    QPointer<ComposerState> self(this);
    const std::optional<FilePicker::Picked> picked = co_await picker->pickFile(offeredExtensions());
    if (!self || !picked)
        co_return;
    attachFile(picked->path, picked->size);
}

// Returns true only once the new file is attached; every refusal comes before setAttachedFile(),
// so an earlier attachment survives it.
bool ComposerState::attachFile(const QString &path, qint64 size)
{
    // The size is checked before any byte is read: a huge file never comes into memory.
    if (size > kMaxAttachmentBytes) {
        Q_EMIT noticeRequested(tr("File size exceeds the 7MB limit."));
        return false;
    }
    const QString name = QFileInfo(path).fileName();
    const QString type = mimeTypeOf(name);
    if (type.isEmpty() || !supportedMimeTypes().contains(type)) {
        // "null" is shown when no type could be found for the name; otherwise the message names
        // the type that is not accepted.
        Q_EMIT noticeRequested(tr("Unsupported file type: ")
                               + (type.isEmpty() ? QStringLiteral("null") : type));
        return false;
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcPlatform).noquote() << QStringLiteral("Cannot read the attachment: ") + file.errorString();
        return false;
    }
    // The file may have grown since it was picked: read one byte past the limit at most.
    QByteArray bytes = file.read(kMaxAttachmentBytes + 1);
    // The extra byte tells the cases apart: a file of exactly the limit yields that many bytes and
    // passes, while any longer one yields limit + 1 and is refused.
    if (bytes.size() > kMaxAttachmentBytes) {
        Q_EMIT noticeRequested(tr("File size exceeds the 7MB limit."));
        return false;
    }
    AttachedFile attached;
    attached.path = path;
    attached.name = name;
    // Counts the bytes really read, not the size passed in, and has to be taken before the move
    // below empties `bytes`.
    attached.size = bytes.size();
    attached.bytes = std::move(bytes);
    setAttachedFile(std::move(attached));
    return true;
}

bool ComposerState::attachDroppedFiles(const QList<QUrl> &urls)
{
    // One file goes with a message: the first local one dropped.
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (!info.isFile())
            continue;
        // The first regular file decides the result, even when it is refused: with a folder, an
        // oversized a.mp4 and b.png dropped in that order, the folder is skipped, a.mp4 gives
        // false and b.png is not tried.
        return attachFile(info.absoluteFilePath(), info.size());
    }
    return false;
}

// True means the paste was dealt with as a picture, which includes one refused for its size; false
// means the clipboard held no picture and the paste can be handled as text.
bool ComposerState::pasteImage()
{
    Clipboard *clipboard = Clipboard::instance();
    if (!clipboard)
        return false;
    const QImage image = clipboard->image();
    if (image.isNull())
        return false;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return true; // a picture that cannot be encoded is not pasted as text either
    // The limit applies to the encoded PNG, since those are the bytes that get attached.
    if (png.size() > kMaxAttachmentBytes) {
        Q_EMIT noticeRequested(tr("File size exceeds the 7MB limit."));
        return true;
    }
    // `path` stays empty on purpose: attachedFileUrl() takes that as the sign to build a data URL
    // from the bytes.
    AttachedFile attached;
    attached.name = QStringLiteral("pasted-image.png");
    attached.size = png.size();
    attached.bytes = std::move(png);
    setAttachedFile(std::move(attached));
    return true;
}

void ComposerState::startHandleAttachment()
{
    Async::start(handleAttachment(), this, [this](const QString &failure) { reportFailure(failure); });
}

void ComposerState::clearAttachment()
{
    setAttachedFile(std::nullopt);
}

// Stops when listening, otherwise asks for permission, links and initializes the recogniser once,
// then listens. Both this object and the recogniser can vanish during a wait, hence the two
// QPointers and the repeated tests after each co_await.
QCoro::Task<> ComposerState::toggleListening()
{
    QPointer<ComposerState> self(this);
    QPointer<SpeechRecognizer> speech(SpeechRecognizer::instance());

    if (m_isListening) {
        if (speech)
            co_await speech->stop();
        if (self)
            setIsListening(false);
        co_return;
    }
    if (!speech) {
        Q_EMIT noticeRequested(tr("Speech recognition not available"));
        co_return;
    }

    bool granted = co_await speech->hasPermission();
    if (!self || !speech)
        co_return;
    if (!granted) {
        granted = co_await speech->requestPermission();
        if (!self || !speech)
            co_return;
    }
    if (!granted) {
        Q_EMIT noticeRequested(tr("Microphone permission is required for voice input"));
        co_return;
    }

    if (!m_recognizerLinked) {
        // The recogniser is shared by the whole program; these connections end with this object.
        // Its status and errors go to the debug log only: they can hold what the user said.
        m_recognizerLinked = true;
        connect(speech.data(), &SpeechRecognizer::error, this, [](const QString &error) {
            qCDebug(lcSpeech).noquote() << QStringLiteral("Speech recognition error: ") + error;
        });
        connect(speech.data(), &SpeechRecognizer::status, this, [](const QString &status) {
            qCDebug(lcSpeech).noquote() << QStringLiteral("Speech recognition status: ") + status;
        });
        connect(speech.data(), &SpeechRecognizer::result, this, [this](const QString &words, bool final) {
            // Each result replaces the whole field, whatever was typed meanwhile.
            setText(words);
            // The words are already in the field at this point, so a handler of
            // voiceInputFinished() reads the complete text.
            if (final && !words.isEmpty()) {
                setIsListening(false);
                Q_EMIT voiceInputFinished();
            }
        });
        // Connected beforehand so that errors and status changes raised during initialization
        // reach the log as well.
        const bool ready = co_await speech->initialize();
        if (!self)
            co_return;
        if (!speech || !ready) {
            // Undoes the linking, so the next toggle connects and initializes afresh; without the
            // disconnect each retry would add another set of handlers and results would be handled
            // twice.
            m_recognizerLinked = false;
            if (speech)
                speech->disconnect(this);
            if (!ready)
                Q_EMIT noticeRequested(tr("Speech recognition not available"));
            co_return;
        }
    }

    // Set before the wait: a final result arriving while listen() is pending clears the flag, and
    // setting it afterwards would switch it back on.
    setIsListening(true);
    try {
        co_await speech->listen();
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        qCDebug(lcSpeech).noquote() << QStringLiteral("Error starting speech recognition: ")
                + QString::fromUtf8(error.what());
        // The exception ends here, so startToggleListening() does not report it as a notice; the
        // flag must be reset or the next toggle would try to stop instead of start.
        setIsListening(false);
    }
}

void ComposerState::startToggleListening()
{
    Async::start(toggleListening(), this, [this](const QString &failure) { reportFailure(failure); });
}
