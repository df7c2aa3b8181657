#pragma once

#include "screens/chat/pasted_texts.h"
#include "screens/chat/sent_attachments.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <qcorotask.h>

#include <optional>

// The file waiting to go with the next message.
struct AttachedFile
{
    QString path;
    QString name;     // last component of the path
    qint64 size = 0;  // bytes
    QByteArray bytes; // whole content, read when picked
};

// The composer: the message text, the pending attachment and voice input.
class ComposerState : public QObject
{
    Q_OBJECT
    /// The message as it will be sent: the field's text with each folded paste put back.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    /// What the message field shows: the text with a marker in place of each folded paste.
    Q_PROPERTY(QString fieldText READ fieldText WRITE setFieldText NOTIFY fieldTextChanged)
    /// The folded pastes the field shows, in field order.
    Q_PROPERTY(PastedTexts *pastedTexts READ pastedTexts CONSTANT)
    /// True while a file waits to go with the next message.
    Q_PROPERTY(bool hasAttachment READ hasAttachment NOTIFY attachedFileChanged)
    /// Name of the pending file ("" when none).
    Q_PROPERTY(QString attachedFileName READ attachedFileName NOTIFY attachedFileChanged)
    /// True when the pending file is previewed as a thumbnail (extension holds "jpg" or "png").
    Q_PROPERTY(bool attachedFileIsThumbnail READ attachedFileIsThumbnail NOTIFY attachedFileChanged)
    /// Local file URL of the pending file for the thumbnail ("" when none).
    Q_PROPERTY(QString attachedFileUrl READ attachedFileUrl NOTIFY attachedFileChanged)
    /// True while voice input listens.
    Q_PROPERTY(bool isListening READ isListening NOTIFY isListeningChanged)
    /// What went with each sent message, for its bubble.
    Q_PROPERTY(SentAttachments *sentAttachments READ sentAttachments CONSTANT)

public:
    /// 7 × 1024 × 1024; a file of exactly this size is accepted.
    static constexpr qint64 kMaxAttachmentBytes = 7 * 1024 * 1024;

    explicit ComposerState(QObject *parent = nullptr);

    /// The types an attachment may have, in the picker's order.
    static const QStringList &supportedMimeTypes();

    QString text() const;
    /// Replaces the message (a long one shows folded) unless it is already this text.
    void setText(const QString &text);
    /// Sets the text and notifies the field even when it is unchanged (a chosen quick prompt).
    void replaceText(const QString &text);
    QString fieldText() const { return m_fieldText; }
    /// The field was edited: typing, deleting or moving markers, undo.
    void setFieldText(const QString &fieldText);
    PastedTexts *pastedTexts() const { return m_pastedTexts; }

    /// Paste of text: when the clipboard's text is long (or holds a marker of a folded paste) it
    /// is kept folded and its marker is returned for the field to insert where the text goes.
    /// Undefined leaves the paste to the text field; "" means it was refused (larger than an
    /// attachment may be: a notice says so).
    Q_INVOKABLE QVariant foldPaste();
    /// The text of the folded paste behind `marker` ("" when none), for unfolding it in the field.
    Q_INVOKABLE QString pastedText(const QString &marker) const;
    /// Copy or cut of the field's selection `selected`: when it holds a folded paste, the whole
    /// text goes on the clipboard and true is returned; false leaves the copy to the text field.
    Q_INVOKABLE bool copyUnfolded(const QString &selected);

    const std::optional<AttachedFile> &attachedFile() const { return m_attachedFile; }
    void setAttachedFile(std::optional<AttachedFile> file);
    bool hasAttachment() const { return m_attachedFile.has_value(); }
    QString attachedFileName() const;
    bool attachedFileIsThumbnail() const;
    QString attachedFileUrl() const;

    bool isListening() const { return m_isListening; }
    void setIsListening(bool listening);

    /// The paperclip: picks a file and keeps it when its size and type are accepted.
    QCoro::Task<> handleAttachment();
    Q_INVOKABLE void startHandleAttachment();
    Q_INVOKABLE void clearAttachment();
    /// A file dropped on the window: the first local file of `urls` is checked as a picked
    /// one. True when it was attached.
    Q_INVOKABLE bool attachDroppedFiles(const QList<QUrl> &urls);
    /// Paste: when the clipboard holds a picture it is attached as a PNG (within the size
    /// limit) and true is returned; false leaves the paste to the text field.
    Q_INVOKABLE bool pasteImage();
    SentAttachments *sentAttachments() const { return m_sentAttachments; }
    /// The microphone: starts listening (asking for the permission first) or stops.
    QCoro::Task<> toggleListening();
    Q_INVOKABLE void startToggleListening();

Q_SIGNALS:
    void textChanged();
    void fieldTextChanged();
    void attachedFileChanged();
    void isListeningChanged();
    /// A transient notice for the window.
    void noticeRequested(const QString &text);
    /// Voice input recognised a final, non-empty text: it is in the field and goes out now.
    void voiceInputFinished();

private:
    void reportFailure(const QString &failure);
    /// The paperclip's rules for a file at `path` of `size` bytes: size, then type, then read.
    bool attachFile(const QString &path, qint64 size);

    QString m_fieldText;
    PastedTexts *m_pastedTexts = nullptr;
    std::optional<AttachedFile> m_attachedFile;
    bool m_isListening = false;
    bool m_recognizerLinked = false;
    SentAttachments *m_sentAttachments = nullptr;
};
