/*
 * Lets the user feed the chat's composer by file or by voice. An attachment passes through the
 * picker, a size check, a type check and a bounded read before it is stored as the screen's
 * attached file. Voice input asks for permission, hooks the shared recogniser up once per screen,
 * then writes its results into the message field and sends the final one. Both run as coroutines
 * that may outlive the screen, so they look at a guarded pointer after waiting and before touching
 * members. The start methods launch them without waiting.
 */
#include "chat/chat_screen_state.h"

#include "app/debug_log.h"
#include "platform/file_picker.h"
#include "platform/mime_lookup.h"
#include "platform/speech_recognizer.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <exception>

namespace {
// The figure in this text has to follow kMaxAttachmentBytes when the limit changes.
const QString kTooLarge = QStringLiteral("File size exceeds the 7MB limit.");
const QString kUnsupported = QStringLiteral("Unsupported file type: ");
const QString kNoPermission = QStringLiteral("Microphone permission is required for voice input");
const QString kNotAvailable = QStringLiteral("Speech recognition not available");
// This prefix and the two below go to the debug log only; the user never sees them as notices.
const QString kRecognitionError = QStringLiteral("Speech recognition error: ");
const QString kRecognitionStatus = QStringLiteral("Speech recognition status: ");
const QString kStartError = QStringLiteral("Error starting speech recognition: ");

// 7 × 1024 × 1024; a file of exactly this size is accepted.
constexpr qint64 kMaxAttachmentBytes = 7 * 1024 * 1024;

// The extensions the picker offers, in order, and the type each stands for.
const QList<QPair<QString, QString>> &extensionTypes()
{
    // Extensions must be lower case here, because mimeTypeOf lowers the name's extension before
    // comparing.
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
    // "photo.final.PNG" gives "PNG" and "README" gives "README"; a name ending in a dot gives an
    // empty string.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.mid(dot + 1);
}

// "" when no type is known.
QString mimeTypeOf(const QString &name)
{
    const QString extension = extensionOf(name).toLower();
    for (const auto &[known, type] : extensionTypes()) {
        if (known == extension)
            return type;
    }
    // Only extensions outside the table get here, and the lookup receives the full name in its
    // original case.
    return MimeLookup::byFileName(name);
}

// The recogniser is shared by the whole program, so the screen's handlers hang off a child
// object: they go with the screen, and its presence says the recogniser was initialised for it.
const QString kRecognizerLinkName = QStringLiteral("quillmate-speech-recognizer-link");

// Nobody awaits the task returned from here, so an exception has to be caught inside or it would
// go unnoticed. The inner task is taken by value and so lives as long as this coroutine does.
QCoro::Task<> detached(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        debugLog(QString::fromUtf8(error.what()));
    }
}
} // namespace

QCoro::Task<> ChatScreenState::handleAttachment()
{
    FilePicker *picker = FilePicker::instance();
    if (!picker)
        co_return;
    // Becomes null if the screen is destroyed while the picker is open.
    QPointer<ChatScreenState> self(this);
    const std::optional<FilePicker::Picked> picked = co_await picker->pickFile(offeredExtensions());
    if (!self || !picked)
        co_return;

    // The size is checked before any byte is read: a huge file never comes into memory.
    if (picked->size > kMaxAttachmentBytes) {
        showNotice(kTooLarge);
        co_return;
    }
    const QString name = QFileInfo(picked->path).fileName();
    const QString type = mimeTypeOf(name);
    // The picker's extension list is not relied on: the type found must also be among the
    // supported ones.
    if (type.isEmpty() || !supportedMimeTypes().contains(type)) {
        showNotice(kUnsupported + (type.isEmpty() ? QStringLiteral("null") : type));
        co_return;
    }

    QFile file(picked->path);
    if (!file.open(QIODevice::ReadOnly)) {
        debugLog(QStringLiteral("Cannot read the attachment: ") + file.errorString());
        co_return;
    }
    // The file may have grown since it was picked: read one byte past the limit at most.
    QByteArray bytes = file.read(kMaxAttachmentBytes + 1);
    // Reaching 7,340,033 bytes proves the file is over the limit without reading the rest of it.
    if (bytes.size() > kMaxAttachmentBytes) {
        showNotice(kTooLarge);
        co_return;
    }
    AttachedFile attached;
    attached.path = picked->path;
    attached.name = name;
    // Counted from the bytes actually read, so size and content agree even if the file changed
    // after the pick.
    attached.size = bytes.size();
    attached.bytes = std::move(bytes);
    // The only place that stores a file: each earlier exit leaves a previous attachment as it was.
    setAttachedFile(std::move(attached));
}

void ChatScreenState::startHandleAttachment()
{
    detached(handleAttachment());
}

void ChatScreenState::clearAttachment()
{
    setAttachedFile(std::nullopt);
}

QCoro::Task<> ChatScreenState::toggleListening()
{
    QPointer<ChatScreenState> self(this);
    QPointer<SpeechRecognizer> speech(SpeechRecognizer::instance());

    // The second press stops listening. The flag is cleared even when the recogniser no longer
    // exists, so the screen can't stay stuck in the listening state.
    if (m_isListening) {
        if (speech)
            co_await speech->stop();
        if (self)
            setIsListening(false);
        co_return;
    }
    if (!speech) {
        showNotice(kNotAvailable);
        co_return;
    }

    // Both the screen and the recogniser can vanish during each wait, so both are checked again
    // before either is used.
    bool granted = co_await speech->hasPermission();
    if (!self || !speech)
        co_return;
    if (!granted) {
        granted = co_await speech->requestPermission();
        if (!self || !speech)
            co_return;
    }
    if (!granted) {
        showNotice(kNoPermission);
        co_return;
    }

    // Connecting again on each press would deliver every result several times, so the link child
    // is looked up first and this block is skipped when it exists.
    if (!findChild<QObject *>(kRecognizerLinkName, Qt::FindDirectChildrenOnly)) {
        // The link is a child of the screen and may be deleted with it during initialize(), hence
        // the guarded pointer.
        QPointer<QObject> link(new QObject(this));
        link->setObjectName(kRecognizerLinkName);
        // With the link as context object, deleting it cuts all three connections at once.
        connect(speech.data(), &SpeechRecognizer::error, link.data(),
                [](const QString &error) { debugLog(kRecognitionError + error); });
        connect(speech.data(), &SpeechRecognizer::status, link.data(),
                [](const QString &status) { debugLog(kRecognitionStatus + status); });
        connect(speech.data(), &SpeechRecognizer::result, link.data(), [this](const QString &words, bool final) {
            // Each result replaces the whole field, whatever was typed meanwhile.
            setMessageController(words);
            // A partial "hel" only fills the field; a final "hello" also ends listening and is
            // sent. An empty final result leaves the listening flag alone.
            if (final && !words.isEmpty()) {
                setIsListening(false);
                detached(sendMessage());
            }
        });
        // The handlers are connected before this call, so errors and statuses raised during
        // initialisation are already logged.
        const bool ready = co_await speech->initialize();
        if (!self || !speech) {
            // If the screen has gone, the pointer is null and the delete does nothing. If only the
            // recogniser has gone, removing the link makes the next press initialise again.
            delete link.data();
            co_return;
        }
        if (!ready) {
            // A link left behind would make the next press skip initialize() and go straight to
            // listening.
            delete link.data();
            showNotice(kNotAvailable);
            co_return;
        }
    }

    // Raised before the wait, so that a press during listen() takes the stop branch and a final
    // result can lower it.
    setIsListening(true);
    try {
        co_await speech->listen();
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        debugLog(kStartError + QString::fromUtf8(error.what()));
        // Takes back the flag raised before listen(), so the next press tries to start again.
        setIsListening(false);
    }
}

void ChatScreenState::startToggleListening()
{
    detached(toggleListening());
}
