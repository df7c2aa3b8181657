#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include "screens/chat/chat_screen_state.h"

// The configure-prompt form's own choices while it is open. Its six text boxes edit the chat
// state's fields directly; these choices reach the chat state only on "Save Configuration".
class ConfigurePromptModalState : public QObject
{
    Q_OBJECT
    /// The chat state whose fields the form edits and saves into.
    Q_PROPERTY(ChatScreenState *chatState READ chatState WRITE setChatState NOTIFY chatStateChanged)
    /// "Primary Language" choice ("" while none is chosen).
    Q_PROPERTY(QString primaryLanguage READ primaryLanguage WRITE setPrimaryLanguage NOTIFY changed)
    /// "Secondary Language" choice ("" while none is chosen).
    Q_PROPERTY(QString secondaryLanguage READ secondaryLanguage WRITE setSecondaryLanguage NOTIFY changed)
    /// "Tone" choice ("" while none is chosen).
    Q_PROPERTY(QString tone READ tone WRITE setTone NOTIFY changed)
    /// The slider's value (0.7 at opening; a step of 0.1 + 0.09 k once moved).
    Q_PROPERTY(double temperature READ temperature WRITE setTemperature NOTIFY changed)
    /// The slider's value with one decimal place, as its drag label shows it.
    Q_PROPERTY(QString temperatureLabel READ temperatureLabel NOTIFY changed)
    /// The choices of both language lists.
    Q_PROPERTY(QStringList languages READ languages CONSTANT)
    /// The choices of the tone list.
    Q_PROPERTY(QStringList tones READ tones CONSTANT)

public:
    static constexpr double kMinTemperature = 0.1;
    static constexpr double kMaxTemperature = 1.0;
    static constexpr double kTemperatureStep = 0.09;
    static constexpr int kTemperatureSteps = 10;
    static constexpr double kStartTemperature = 0.7;

    explicit ConfigurePromptModalState(QObject *parent = nullptr);

    ChatScreenState *chatState() const { return m_chatState; }
    void setChatState(ChatScreenState *state);
    QString primaryLanguage() const { return m_primaryLanguage; }
    void setPrimaryLanguage(const QString &value);
    QString secondaryLanguage() const { return m_secondaryLanguage; }
    void setSecondaryLanguage(const QString &value);
    QString tone() const { return m_tone; }
    void setTone(const QString &value);
    double temperature() const { return m_temperature; }
    void setTemperature(double value);
    QString temperatureLabel() const { return labelFor(m_temperature); }
    static QStringList languages();
    static QStringList tones();

    /// The value of slider step k (0..10): 0.1 + 0.09 k, exact to the hundredth.
    static double stepValue(int k);
    /// The step nearest to a slider position.
    Q_INVOKABLE static double snap(double value);
    /// A value with one decimal place, halves rounded up (0.55 and 0.64 both read "0.6").
    Q_INVOKABLE static QString labelFor(double value);

    /// Back to the values of a fresh opening.
    Q_INVOKABLE void reset();
    /// "Save Configuration": the chosen languages and tone fill the chat state's language,
    /// second language and tone fields (a list without a choice leaves its field), the
    /// temperature is kept there; answers the prompt configuration handed back.
    Q_INVOKABLE QVariantMap save();

Q_SIGNALS:
    void chatStateChanged();
    void changed();
    /// The prompt configuration {primaryLanguage, secondaryLanguage, tone, temperature}; a list
    /// without a choice gives null.
    void saved(const QVariantMap &configuration);

private:
    QPointer<ChatScreenState> m_chatState;
    QString m_primaryLanguage;
    QString m_secondaryLanguage;
    QString m_tone;
    double m_temperature = kStartTemperature;
};
