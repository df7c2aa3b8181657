#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include "screens/chat/chat_screen_state.h"

// The image form's own values while it is open; its prompt text lives in the chat state.
class ImageFormState : public QObject
{
    Q_OBJECT
    /// The chat state whose prompt text is sent and whose generator is started.
    Q_PROPERTY(ChatScreenState *chatState READ chatState WRITE setChatState NOTIFY chatStateChanged)
    /// The chosen style value ("realistic" at opening).
    Q_PROPERTY(QString style READ style WRITE setStyle NOTIFY changed)
    /// The chosen resolution value ("256x256" at opening).
    Q_PROPERTY(QString resolution READ resolution WRITE setResolution NOTIFY changed)
    /// The text of "Number of Images (Max: 3)" exactly as typed (empty at opening).
    Q_PROPERTY(QString countText READ countText WRITE setCountText NOTIFY changed)
    /// The image count that text asks for, 1..3.
    Q_PROPERTY(int imageCount READ imageCount NOTIFY changed)
    /// [{text, value}] of the style chooser.
    Q_PROPERTY(QVariantList styles READ styles CONSTANT)
    /// [{text, value}] of the resolution chooser.
    Q_PROPERTY(QVariantList resolutions READ resolutions CONSTANT)

public:
    explicit ImageFormState(QObject *parent = nullptr);

    ChatScreenState *chatState() const { return m_chatState; }
    void setChatState(ChatScreenState *state);
    QString style() const { return m_style; }
    void setStyle(const QString &value);
    QString resolution() const { return m_resolution; }
    void setResolution(const QString &value);
    QString countText() const { return m_countText; }
    void setCountText(const QString &text);
    int imageCount() const { return m_imageCount; }
    QVariantList styles() const;
    QVariantList resolutions() const;

    /// Back to the values of a fresh opening.
    Q_INVOKABLE void reset();
    /// "Generate Image": true when the generator was started (the form closes), false after the
    /// empty-prompt notice (the form stays).
    Q_INVOKABLE bool generate();

Q_SIGNALS:
    void chatStateChanged();
    void changed();
    /// The generator was started with these values.
    void generatorStarted(const QString &prompt, const QString &style, const QString &resolution,
                          int imageCount);

private:
    QPointer<ChatScreenState> m_chatState;
    QString m_style;
    QString m_resolution;
    QString m_countText;
    int m_imageCount = 1;
};
