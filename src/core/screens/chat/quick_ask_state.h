#pragma once

#include "model/chat_message.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcorotask.h>

class ChatScreenState;

// The quick-ask window's view state: one line to type and the answer below it. It asks through
// the chat screen on display, in a conversation of its own that the chat screen stores as it
// stores any other, so the quick-ask window never writes the store itself. Each opening of the
// window starts afresh; later questions in the same opening continue its conversation.
class QuickAskState : public QObject
{
    Q_OBJECT
    /// The line the user types.
    Q_PROPERTY(QString question READ question WRITE setQuestion NOTIFY questionChanged)
    /// The question that was sent last, shown above its answer.
    Q_PROPERTY(QString asked READ asked NOTIFY askedChanged)
    /// The answer so far: the streamed text as it arrives, then the stored answer.
    Q_PROPERTY(QString answer READ answer NOTIFY answerChanged)
    /// A line about the state of things: a tool at work, a notice, why nothing can be asked.
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    /// True from sending a question until its answer has been stored.
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    /// The conversation of this opening ("" before its first question).
    Q_PROPERTY(QString sessionId READ sessionId NOTIFY sessionIdChanged)

public:
    static QuickAskState *instance();
    explicit QuickAskState(QObject *parent = nullptr);
    ~QuickAskState() override;

    QString question() const { return m_question; }
    void setQuestion(const QString &question);
    QString asked() const { return m_asked; }
    QString answer() const { return m_answer; }
    QString status() const { return m_status; }
    bool isBusy() const { return m_busy; }
    QString sessionId() const { return m_sessionId; }

    /// The window opens: an empty line, no answer, a new conversation at the next question.
    Q_INVOKABLE void reset();
    /// Enter: sends the line as the next question of this opening's conversation; refused while
    /// an answer is on its way or when the line is empty.
    Q_INVOKABLE void send();
    /// Ctrl+Enter: the main window shows this opening's conversation (a line not sent yet goes
    /// to its composer) and comes to the front.
    Q_INVOKABLE void openInMainWindow();
    /// The window was closed: a start made only for it may end once nothing is left to store.
    Q_INVOKABLE void close();

    /// Asks `text` through `screen`, in this opening's conversation.
    QCoro::Task<> ask(QString text);

Q_SIGNALS:
    void questionChanged();
    void askedChanged();
    void answerChanged();
    void statusChanged();
    void busyChanged();
    void sessionIdChanged();
    /// The main window should come to the front (showing `sessionId` when it is not empty).
    void mainWindowRequested(const QString &sessionId);
    /// The quick-ask window was closed; `busy` tells whether an answer is still on its way.
    void closed();

private:
    void setAnswer(const QString &answer);
    void setStatus(const QString &status);
    void setBusy(bool busy);
    void setSessionId(const QString &id);
    void setAsked(const QString &asked);
    /// Follows what `screen` shows of this opening's conversation.
    void follow(ChatScreenState *screen);
    void messageArrived(const ChatMessage &message, bool stored);

    QString m_question;
    QString m_asked;
    QString m_answer;
    QString m_status;
    QString m_sessionId;
    bool m_busy = false;
    quint64 m_opening = 0; // counts the openings (reset()) of the window
    // The connections to the chat screen asked through: made again for each question, as the
    // chat screen may have been replaced (sign-out and in) meanwhile.
    QPointer<QObject> m_relay;
};
