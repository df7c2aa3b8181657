#pragma once

#include "screens/chat/message_reactions.h"

#include <QObject>
#include <QString>

#include <qcorotask.h>

class Conversation;
class ComposerState;

// The actions under each message: edit, copy, share, markdown toggle, read aloud, like, dislike,
// report, and the picture download.
class MessageActions : public QObject
{
    Q_OBJECT
    /// True while a reply is read aloud.
    Q_PROPERTY(bool isSpeaking READ isSpeaking NOTIFY isSpeakingChanged)
    /// The like or dislike chosen for each answer.
    Q_PROPERTY(MessageReactions *reactions READ reactions CONSTANT)

public:
    MessageActions(Conversation *conversation, ComposerState *composer, QObject *parent = nullptr);

    bool isSpeaking() const { return m_isSpeaking; }
    MessageReactions *reactions() const { return m_reactions; }
    void setIsSpeaking(bool speaking);

    /// The text copied for a message: markdown marks stripped, or runs of blank lines shortened.
    static QString copyCleaning(const QString &text, bool markdown);
    /// The text read aloud: markdown marks, emoji shortcodes and pictographs stripped.
    static QString speechCleaning(const QString &text);

    /// Puts the message's text into the composer.
    Q_INVOKABLE void editMessage(int row);
    Q_INVOKABLE void copyMessage(int row);
    /// "Copy as Markdown": the message's stored text, exactly.
    Q_INVOKABLE void copyAsMarkdown(int row);
    /// "Copy as plain text": the text as rendered, without markup.
    Q_INVOKABLE void copyAsPlainText(int row);
    Q_INVOKABLE void shareMessage(int row);
    /// Switches the message between markdown and raw text.
    Q_INVOKABLE void toggleViewMode(int row);
    /// The answer's version switcher: shows version `index` (0-based), which copy, share, read
    /// aloud, find, search and export then use; stored at once.
    Q_INVOKABLE void showVersion(int row, int index);
    /// Reads the message aloud, or stops reading.
    Q_INVOKABLE void speakMessage(int row);
    Q_INVOKABLE void likeMessage(int row);
    Q_INVOKABLE void dislikeMessage(int row);
    /// A code block's copy button: exactly `code` goes on the clipboard.
    Q_INVOKABLE void copyCode(const QString &code);
    /// "Copy link address" on a link of an answer.
    Q_INVOKABLE void copyLink(const QString &address);
    /// Opens the report dialog for the message's picture or text.
    Q_INVOKABLE void reportMessage(int row);

    /// Saves a picture to the gallery ("Download").
    QCoro::Task<> downloadImage(QString base64);
    Q_INVOKABLE void startDownloadImage(const QString &base64);
    /// Saves message `row`'s picture (the view passes the row, never the bytes).
    Q_INVOKABLE void startDownloadImageAt(int row);

    /// Sets up the speech engine (language, pitch, rate) and follows its end of speech.
    QCoro::Task<> initTts();
    /// Stops and pauses the speech engine (the chat screen closes).
    void stopSpeech();

Q_SIGNALS:
    void isSpeakingChanged();
    void noticeRequested(const QString &text);
    void scrollToEndRequested();
    /// The report dialog for a message: its picture or text; hasContent is false for a message
    /// with neither.
    void reportDialogRequested(const QString &content, bool isImage, bool hasContent);

private:
    void putOnClipboard(const QString &text);

    Conversation *m_conversation;
    ComposerState *m_composer;
    MessageReactions *m_reactions;
    bool m_isSpeaking = false;
    bool m_speechInitialised = false;
    int m_screenToken = 0;
};
