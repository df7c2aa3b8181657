#pragma once

#include "base/platform_slot.h"

#include <QObject>

#include <qcorotask.h>

// Reads text aloud. Emits finished() when it has finished speaking (or was stopped).
class TextToSpeech : public QObject
{
    Q_OBJECT
    QM_PLATFORM_INSTANCE(TextToSpeech)
public:
    using QObject::QObject;
    ~TextToSpeech() override = default;
    /// BCP 47 language, e.g. "en-US".
    virtual QCoro::Task<> setLanguage(QString language) = 0;
    /// 1.0 is the engine's normal pitch.
    virtual QCoro::Task<> setPitch(double pitch) = 0;
    /// 0.5 is the engine's normal rate (the scale runs 0..1).
    virtual QCoro::Task<> setSpeechRate(double rate) = 0;
    /// Completes once the engine has accepted the text.
    virtual QCoro::Task<> speak(QString text) = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> pause() = 0;
Q_SIGNALS:
    void finished();
};
