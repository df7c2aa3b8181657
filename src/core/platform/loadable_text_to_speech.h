#pragma once

#include "platform/text_to_speech.h"

#include <optional>

// The program's text-to-speech: the speech module (QtTextToSpeech and its engine plugins) is
// loaded at the first reading, not at start. Language, pitch and rate set before are kept and
// handed over then. Without the module a reading finishes at once, as it does without an engine.
class LoadableTextToSpeech : public TextToSpeech
{
    Q_OBJECT
public:
    explicit LoadableTextToSpeech(QString moduleDirectory, QObject *parent = nullptr);

    /// Whether the module has been loaded and made the real engine.
    bool isLoaded() const { return m_real != nullptr; }

    QCoro::Task<> setLanguage(QString language) override;
    QCoro::Task<> setPitch(double pitch) override;
    QCoro::Task<> setSpeechRate(double rate) override;
    QCoro::Task<> speak(QString text) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> pause() override;

private:
    TextToSpeech *load();

    QString m_moduleDirectory;
    TextToSpeech *m_real = nullptr;
    bool m_tried = false;
    std::optional<QString> m_language;
    std::optional<double> m_pitch;
    std::optional<double> m_rate;
};
