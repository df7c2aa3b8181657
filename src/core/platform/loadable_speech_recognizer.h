#pragma once

#include "platform/speech_recognizer.h"

// The program's speech recogniser: the voice module (pocketsphinx and the audio capture, with
// their numeric libraries) is loaded when voice input is first asked for, not at start. Without
// the module, recognition reports itself unavailable as it does without a model.
class LoadableSpeechRecognizer : public SpeechRecognizer
{
    Q_OBJECT
public:
    explicit LoadableSpeechRecognizer(QString moduleDirectory, QObject *parent = nullptr);

    /// Whether the module has been loaded and made a recogniser.
    bool isLoaded() const { return m_real != nullptr; }

    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<bool> initialize() override;
    QCoro::Task<> listen() override;
    QCoro::Task<> stop() override;

private:
    SpeechRecognizer *real();

    QString m_moduleDirectory;
    SpeechRecognizer *m_real = nullptr;
    bool m_tried = false;
};
