#pragma once

#include "base/platform_slot.h"

#include <QObject>

#include <qcorotask.h>

// Offline speech recognition with partial results, fed from the default audio input.
class SpeechRecognizer : public QObject
{
    Q_OBJECT
    QM_PLATFORM_INSTANCE(SpeechRecognizer)
public:
    using QObject::QObject;
    ~SpeechRecognizer() override = default;
    /// "Microphone permission" on a desktop: an input device exists and can be opened.
    virtual QCoro::Task<bool> hasPermission() = 0;
    virtual QCoro::Task<bool> requestPermission() = 0;
    /// Loads the model (off the UI thread); false when recognition is not available.
    virtual QCoro::Task<bool> initialize() = 0;
    /// Starts listening; throws std::runtime_error when it cannot start.
    virtual QCoro::Task<> listen() = 0;
    virtual QCoro::Task<> stop() = 0;
Q_SIGNALS:
    /// Recognised words so far (partial) or for the whole utterance (final).
    void result(const QString &words, bool final);
    void error(const QString &error);
    void status(const QString &status);
};
