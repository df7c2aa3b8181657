#pragma once

#include "platform/text_to_speech.h"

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

    /// The engine chosen ("speechd", "flite", ... or "" when none could be loaded).
    QString engineName() const { return m_engineName; }
    /// Qt's pitch and rate last set (-1..1, 0 normal).
    double qtPitch() const;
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
    bool m_speaking = false; // a text was handed over and has not finished yet
};
