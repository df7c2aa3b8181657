/*
 * Collects language, tone and temperature choices and writes them to the chat state's prompt
 * fields only in save(). The setters store what they are given and share one change signal, which
 * goes out even when the value is the same. The static helpers turn a slider position into one of
 * eleven steps and into label text. setTemperature() does not snap by itself, so a caller that
 * wants a step value passes the position through snap() first.
 */
#include "configure_prompt_modal_state.h"

#include "prompts/prompt_fields.h"
#include "screens/chat/chat_screen_state.h"

#include <algorithm>
#include <cmath>

ConfigurePromptModalState::ConfigurePromptModalState(QObject *parent) : QObject(parent) { }

void ConfigurePromptModalState::setChatState(ChatScreenState *state)
{
    if (m_chatState == state)
        return;
    m_chatState = state;
    Q_EMIT chatStateChanged();
}

void ConfigurePromptModalState::setPrimaryLanguage(const QString &value)
{
    m_primaryLanguage = value;
    Q_EMIT changed();
}

void ConfigurePromptModalState::setSecondaryLanguage(const QString &value)
{
    m_secondaryLanguage = value;
    Q_EMIT changed();
}

void ConfigurePromptModalState::setTone(const QString &value)
{
    m_tone = value;
    Q_EMIT changed();
}

void ConfigurePromptModalState::setTemperature(double value)
{
    m_temperature = value;
    Q_EMIT changed();
}

QStringList ConfigurePromptModalState::languages()
{
    return { QStringLiteral("English"), QStringLiteral("Spanish"), QStringLiteral("French"),
             QStringLiteral("German"),  QStringLiteral("Italian"), QStringLiteral("Portuguese"),
             QStringLiteral("Dutch"),   QStringLiteral("Russian"), QStringLiteral("Chinese"),
             QStringLiteral("Korean") };
}

QStringList ConfigurePromptModalState::tones()
{
    return { QStringLiteral("Professional"), QStringLiteral("Conversational"), QStringLiteral("Humorous"),
             QStringLiteral("Empathic"),     QStringLiteral("Simple"),         QStringLiteral("Academic"),
             QStringLiteral("Creative") };
}

double ConfigurePromptModalState::stepValue(int k)
{
    // Steps outside the range land on an end: k = -2 gives 0.1, k = 14 gives (10 + 90) / 100 =
    // 1.0.
    k = std::clamp(k, 0, kTemperatureSteps);
    // Whole hundredths, so 0.1 + 0.09 * 5 is 0.55 and not 0.5499999...
    return (10 + 9 * k) / 100.0;
}

double ConfigurePromptModalState::snap(double value)
{
    // Counts whole steps from the minimum: 0.7 is 0.6 / 0.09 = 6.67 steps up, so k = 7 and the
    // result is 0.73. The start value is therefore not a step itself. Positions beyond the ends
    // are caught by the clamp in stepValue().
    const auto k = static_cast<int>(std::lround((value - kMinTemperature) / kTemperatureStep));
    return stepValue(k);
}

QString ConfigurePromptModalState::labelFor(double value)
{
    // Going through whole hundredths keeps binary fractions from deciding a half: 0.35 is stored
    // just below the half, yet 35 + 5 = 40 gives 4 tenths and "0.4".
    const long hundredths = std::lround(value * 100);
    const long tenths = (hundredths + 5) / 10;
    return QString::number(tenths / 10.0, 'f', 1);
}

void ConfigurePromptModalState::reset()
{
    // Only the form's own choices go back; the chat state and the fields already saved into it
    // stay as they are.
    m_primaryLanguage.clear();
    m_secondaryLanguage.clear();
    m_tone.clear();
    m_temperature = kStartTemperature;
    Q_EMIT changed();
}

QVariantMap ConfigurePromptModalState::save()
{
    auto orNull = [](const QString &choice) { return choice.isEmpty() ? QVariant() : QVariant(choice); };
    const QVariantMap configuration = {
        { QStringLiteral("primaryLanguage"), orNull(m_primaryLanguage) },
        { QStringLiteral("secondaryLanguage"), orNull(m_secondaryLanguage) },
        { QStringLiteral("tone"), orNull(m_tone) },
        { QStringLiteral("temperature"), m_temperature },
    };
    // The pointer turns null when the chat state is destroyed; the configuration is then still
    // emitted and returned, only the fields are skipped.
    if (m_chatState) {
        PromptFields *fields = m_chatState->promptFields();
        if (!m_primaryLanguage.isEmpty())
            fields->setLanguage(m_primaryLanguage);
        if (!m_secondaryLanguage.isEmpty())
            fields->setLanguage2(m_secondaryLanguage);
        if (!m_tone.isEmpty())
            fields->setTone(m_tone);
        // The temperature has no "not chosen" state, so it is written on each save, even if the
        // slider was never moved.
        fields->setTemperature(m_temperature);
    }
    Q_EMIT saved(configuration);
    return configuration;
}
