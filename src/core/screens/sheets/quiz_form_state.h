#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include "screens/chat/chat_screen_state.h"

// The quiz form's own values while it is open; its topic text lives in the chat state.
class QuizFormState : public QObject
{
    Q_OBJECT
    /// The chat state whose topic text is sent and whose generator is started.
    Q_PROPERTY(ChatScreenState *chatState READ chatState WRITE setChatState NOTIFY chatStateChanged)
    /// The chosen audience value ("students" at opening).
    Q_PROPERTY(QString audience READ audience WRITE setAudience NOTIFY changed)
    /// The chosen tone value ("educational" at opening).
    Q_PROPERTY(QString tone READ tone WRITE setTone NOTIFY changed)
    /// The chosen structure value ("multiple-choice" at opening).
    Q_PROPERTY(QString structure READ structure WRITE setStructure NOTIFY changed)
    /// [{text, value}] of the audience chooser.
    Q_PROPERTY(QVariantList audiences READ audiences CONSTANT)
    /// [{text, value}] of the tone chooser.
    Q_PROPERTY(QVariantList tones READ tones CONSTANT)
    /// [{text, value}] of the structure chooser.
    Q_PROPERTY(QVariantList structures READ structures CONSTANT)

public:
    explicit QuizFormState(QObject *parent = nullptr);

    ChatScreenState *chatState() const { return m_chatState; }
    void setChatState(ChatScreenState *state);
    QString audience() const { return m_audience; }
    void setAudience(const QString &value);
    QString tone() const { return m_tone; }
    void setTone(const QString &value);
    QString structure() const { return m_structure; }
    void setStructure(const QString &value);
    QVariantList audiences() const;
    QVariantList tones() const;
    QVariantList structures() const;

    /// Back to the values of a fresh opening.
    Q_INVOKABLE void reset();
    /// "Generate Quiz": true when the generator was started (the form closes), false after the
    /// empty-topic notice (the form stays).
    Q_INVOKABLE bool generate();

Q_SIGNALS:
    void chatStateChanged();
    void changed();
    /// The generator was started with these values.
    void generatorStarted(const QString &topic, const QString &audience, const QString &tone,
                          const QString &structure);

private:
    QPointer<ChatScreenState> m_chatState;
    QString m_audience;
    QString m_tone;
    QString m_structure;
};
