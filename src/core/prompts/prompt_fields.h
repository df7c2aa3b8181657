#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// The texts that fill the prompt templates' placeholders, edited in the configure-prompt sheet
// (and four of them by an article tool call), plus the form texts that outlive their sheets.
class PromptFields : public QObject
{
    Q_OBJECT
    /// "$topic".
    Q_PROPERTY(QString topic READ topic WRITE setTopic NOTIFY changed)
    /// "$keyword".
    Q_PROPERTY(QString keyword READ keyword WRITE setKeyword NOTIFY changed)
    /// "$industry".
    Q_PROPERTY(QString industry READ industry WRITE setIndustry NOTIFY changed)
    /// "$highlights".
    Q_PROPERTY(QString highlights READ highlights WRITE setHighlights NOTIFY changed)
    /// "$target" (the audience).
    Q_PROPERTY(QString target READ target WRITE setTarget NOTIFY changed)
    /// "$language".
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)
    /// "$language2".
    Q_PROPERTY(QString language2 READ language2 WRITE setLanguage2 NOTIFY changed)
    /// "$tone".
    Q_PROPERTY(QString tone READ tone WRITE setTone NOTIFY changed)
    /// "$text".
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    /// Temperature saved from the configure-prompt sheet (kept, used by nothing else).
    Q_PROPERTY(double temperature READ temperature WRITE setTemperature NOTIFY changed)
    /// The quiz sheet's topic text (survives the sheet).
    Q_PROPERTY(QString quizTopic READ quizTopic WRITE setQuizTopic NOTIFY changed)
    /// The image sheet's description text (survives the sheet).
    Q_PROPERTY(QString imagePrompt READ imagePrompt WRITE setImagePrompt NOTIFY changed)

public:
    explicit PromptFields(QObject *parent = nullptr) : QObject(parent) { }

    QString topic() const { return m_topic; }
    void setTopic(const QString &v) { set(m_topic, v); }
    QString keyword() const { return m_keyword; }
    void setKeyword(const QString &v) { set(m_keyword, v); }
    QString industry() const { return m_industry; }
    void setIndustry(const QString &v) { set(m_industry, v); }
    QString highlights() const { return m_highlights; }
    void setHighlights(const QString &v) { set(m_highlights, v); }
    QString target() const { return m_target; }
    void setTarget(const QString &v) { set(m_target, v); }
    QString language() const { return m_language; }
    void setLanguage(const QString &v) { set(m_language, v); }
    QString language2() const { return m_language2; }
    void setLanguage2(const QString &v) { set(m_language2, v); }
    QString tone() const { return m_tone; }
    void setTone(const QString &v) { set(m_tone, v); }
    QString text() const { return m_text; }
    void setText(const QString &v) { set(m_text, v); }
    double temperature() const { return m_temperature; }
    void setTemperature(double v);
    QString quizTopic() const { return m_quizTopic; }
    void setQuizTopic(const QString &v) { set(m_quizTopic, v); }
    QString imagePrompt() const { return m_imagePrompt; }
    void setImagePrompt(const QString &v) { set(m_imagePrompt, v); }

    /// The nine placeholder values, trimmed, keyed "topic" ... "text".
    QVariantMap placeholderValues() const;

Q_SIGNALS:
    void changed();

private:
    void set(QString &field, const QString &value);

    QString m_topic;
    QString m_keyword;
    QString m_industry;
    QString m_highlights;
    QString m_target;
    QString m_language;
    QString m_language2;
    QString m_tone;
    QString m_text;
    double m_temperature = 0.7;
    QString m_quizTopic;
    QString m_imagePrompt;
};
