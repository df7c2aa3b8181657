#pragma once

#include "screens/chat/announcement_policy.h"

#include <QObject>
#include <QPointer>
#include <QString>

class MessageListModel;

// Tells a screen reader about new answers and the outcome of the user's actions without taking
// keyboard focus from the composer. The view shows `text` as the accessible name of a small
// status element: every change reaches AT-SPI as a name-change event the screen reader speaks.
// When read-aloud is speaking, AnnouncementPolicy decides who gives way.
class AnswerAnnouncer : public QObject
{
    Q_OBJECT
    /// The conversation's messages: an answer appended to them is announced.
    Q_PROPERTY(MessageListModel *messages READ messages WRITE setMessages NOTIFY messagesChanged)
    /// True while read-aloud speaks (the message actions' isSpeaking).
    Q_PROPERTY(bool readAloudSpeaking READ readAloudSpeaking WRITE setReadAloudSpeaking NOTIFY
                   readAloudSpeakingChanged)
    /// The latest announcement, for the status element's accessible name.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    explicit AnswerAnnouncer(QObject *parent = nullptr);

    MessageListModel *messages() const { return m_messages; }
    void setMessages(MessageListModel *messages);
    bool readAloudSpeaking() const { return m_readAloudSpeaking; }
    void setReadAloudSpeaking(bool speaking);
    QString text() const { return m_text; }
    /// An announcement waiting for read-aloud to end ("" when none).
    QString heldBack() const { return m_heldBack; }

    /// Announces the outcome of something the user did (a notice).
    Q_INVOKABLE void announce(const QString &text);
    /// Announces an answer as it arrived.
    void announceAnswer(const QString &text);

    /// What is said for a message from the assistant: its text, or that it is a picture.
    static QString answerAnnouncement(const QString &text, bool hasImage);

Q_SIGNALS:
    void messagesChanged();
    void readAloudSpeakingChanged();
    void textChanged();

private:
    void handle(AnnouncementPolicy::Source source, const QString &text);
    void setText(const QString &text);
    void onRowsInserted(int first, int last);

    QPointer<MessageListModel> m_messages;
    QMetaObject::Connection m_insertions;
    QMetaObject::Connection m_versions;
    bool m_readAloudSpeaking = false;
    QString m_text;
    QString m_heldBack;
};
