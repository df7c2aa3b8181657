#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include "screens/chat/chat_screen_state.h"

// Everything the article form holds while it is open; nothing of it outlives the form.
class ArticleFormState : public QObject
{
    Q_OBJECT
    /// The chat state whose model the form starts from and whose generator is started.
    Q_PROPERTY(ChatScreenState *chatState READ chatState WRITE setChatState NOTIFY chatStateChanged)
    /// "Article Topic".
    Q_PROPERTY(QString topic READ topic WRITE setTopic NOTIFY changed)
    /// "Focus Keywords".
    Q_PROPERTY(QString keywords READ keywords WRITE setKeywords NOTIFY changed)
    /// "Tone" ("Neutral" at opening).
    Q_PROPERTY(QString tone READ tone WRITE setTone NOTIFY changed)
    /// "Target Audience" (sent even while the advanced options are hidden).
    Q_PROPERTY(QString audience READ audience WRITE setAudience NOTIFY changed)
    /// "Writing Style" ("Informative" at opening).
    Q_PROPERTY(QString writingStyle READ writingStyle WRITE setWritingStyle NOTIFY changed)
    /// The model identifier for this article only (the header's model at opening).
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY changed)
    /// True while the advanced options are shown.
    Q_PROPERTY(bool advancedShown READ advancedShown WRITE setAdvancedShown NOTIFY changed)
    /// [{text, value}] of the tone chooser.
    Q_PROPERTY(QVariantList tones READ tones CONSTANT)
    /// [{text, value}] of the writing style chooser.
    Q_PROPERTY(QVariantList writingStyles READ writingStyles CONSTANT)
    /// [{text, value}] of the model chooser: the form's ten models, plus the header's model
    /// under its own identifier when it is none of them.
    Q_PROPERTY(QVariantList models READ models NOTIFY changed)

public:
    explicit ArticleFormState(QObject *parent = nullptr);

    ChatScreenState *chatState() const { return m_chatState; }
    void setChatState(ChatScreenState *state);
    QString topic() const { return m_topic; }
    void setTopic(const QString &value);
    QString keywords() const { return m_keywords; }
    void setKeywords(const QString &value);
    QString tone() const { return m_tone; }
    void setTone(const QString &value);
    QString audience() const { return m_audience; }
    void setAudience(const QString &value);
    QString writingStyle() const { return m_writingStyle; }
    void setWritingStyle(const QString &value);
    QString model() const { return m_model; }
    void setModel(const QString &value);
    bool advancedShown() const { return m_advancedShown; }
    void setAdvancedShown(bool shown);
    QVariantList tones() const;
    QVariantList writingStyles() const;
    QVariantList models() const;

    /// Back to the values of a fresh opening; the model is the chat state's selected one.
    Q_INVOKABLE void reset();
    /// "Generate Article": true when the generator was started (the form closes), false after
    /// the notice for an empty topic or keywords (the form stays).
    Q_INVOKABLE bool generate();

Q_SIGNALS:
    void chatStateChanged();
    void changed();
    /// The generator was started with these values.
    void generatorStarted(const QString &topic, const QString &keywords, const QString &tone,
                          const QString &audience, const QString &writingStyle, const QString &model);

private:
    QPointer<ChatScreenState> m_chatState;
    QString m_topic;
    QString m_keywords;
    QString m_tone;
    QString m_audience;
    QString m_writingStyle;
    QString m_model;
    QString m_openedModel; // the header's model when the form opened
    bool m_advancedShown = false;
};
