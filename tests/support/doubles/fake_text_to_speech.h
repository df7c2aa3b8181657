#pragma once

#include "platform/text_to_speech.h"

#include <QStringList>

// Test double: records the calls; finishes speaking only when told to (finishSpeaking()), or at
// once when autoFinish is set. stop() finishes like the engine does.
class FakeTextToSpeech : public TextToSpeech
{
    Q_OBJECT
public:
    using TextToSpeech::TextToSpeech;

    QCoro::Task<> setLanguage(QString language) override;
    QCoro::Task<> setPitch(double pitch) override;
    QCoro::Task<> setSpeechRate(double rate) override;
    QCoro::Task<> speak(QString text) override;
    QCoro::Task<> stop() override;
    QCoro::Task<> pause() override;

    /// Emits finished() for the text being spoken.
    void finishSpeaking();

    QString language;
    double pitch = -1;
    double rate = -1;
    bool speaking = false;
    /// Texts spoken, in order.
    QStringList spoken;
    /// Names of the calls made, in order ("setLanguage:en-US", "setPitch:1", "setSpeechRate:0.5",
    /// "speak:<text>", "stop", "pause").
    QStringList calls;
    /// Emit finished() right after speak() (queued, so the caller sees speak() complete first).
    bool autoFinish = false;
    /// When not empty, every call throws std::runtime_error with this text.
    QString failWith;
};
