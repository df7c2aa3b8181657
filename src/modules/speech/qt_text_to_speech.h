#pragma once

#include "platform/text_to_speech.h"

#include <QLocale>

#include <optional>

class QTextToSpeech;

// Text-to-speech on QTextToSpeech: the speech-dispatcher engine when it is installed, else flite
// (offline). The facility's scales are mapped onto Qt's, where 0 is normal.
class QtTextToSpeech : public TextToSpeech
{
    Q_OBJECT
public:
    explicit QtTextToSpeech(QObject *parent = nullptr);
    ~QtTextToSpeech() override;

    QCoro::Task<> setLanguage(QString language) override;
    QCoro::Task<> setPitch(double pitch) override;
    QCoro::Task<> setSpeechRate(double rate) override;
    QCoro::Task<> speak(QString text) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> pause() override;

    /// The engine chosen ("speechd", "flite", ... or "" when none could be loaded); chosen at the
    /// first reading, not before.
    QString engineName() const { return m_engineName; }
    bool engineLoaded() const { return m_engine != nullptr; }
    /// Qt's pitch and rate last set (-1..1, 0 normal).
    Q_INVOKABLE double qtPitch() const;
    double qtRate() const;

    /// The facility's pitch (1.0 normal) on Qt's scale.
    static double toQtPitch(double pitch);
    /// The facility's rate (0..1, 0.5 normal) on Qt's scale.
    static double toQtRate(double rate);

private:
    QTextToSpeech *engine();
    void onStateChanged(int state);
    void finishAfterError();

    QTextToSpeech *m_engine = nullptr;
    QString m_engineName;
    // Settings made before the engine exists, on Qt's scales.
    std::optional<QLocale> m_locale;
    double m_qtPitch = 0.0;
    double m_qtRate = 0.0;
    bool m_speaking = false; // a text was handed over and has not finished yet
};
