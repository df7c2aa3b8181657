/*
 * Stores field values and emits the shared changed() signal only when a value differs; the
 * placeholder map is built afresh on each call.
 */
#include "prompt_fields.h"

void PromptFields::set(QString &field, const QString &value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT changed();
}

void PromptFields::setTemperature(double v)
{
    // Exact comparison: setting 0.7 again is silent.
    if (m_temperature == v)
        return;
    m_temperature = v;
    Q_EMIT changed();
}

QVariantMap PromptFields::placeholderValues() const
{
    // Trims copies only: " tea " stays as typed in m_topic and is handed out as "tea".
    return {
        { QStringLiteral("topic"), m_topic.trimmed() },
        { QStringLiteral("keyword"), m_keyword.trimmed() },
        { QStringLiteral("industry"), m_industry.trimmed() },
        { QStringLiteral("highlights"), m_highlights.trimmed() },
        { QStringLiteral("target"), m_target.trimmed() },
        { QStringLiteral("language"), m_language.trimmed() },
        { QStringLiteral("language2"), m_language2.trimmed() },
        { QStringLiteral("tone"), m_tone.trimmed() },
        { QStringLiteral("text"), m_text.trimmed() },
    };
}
