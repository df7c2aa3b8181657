#pragma once

#include "platform/speech_recognizer.h"

#include <QStringList>

// Test double: answers permission and initialisation as told; results, errors and statuses are
// emitted by the test through the emit...() helpers.
class FakeSpeechRecognizer : public SpeechRecognizer
{
    Q_OBJECT
public:
    using SpeechRecognizer::SpeechRecognizer;

    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<bool> initialize() override;
    QCoro::Task<> listen() override;
    QCoro::Task<> stop() override;

    void emitResult(const QString &words, bool final) { Q_EMIT result(words, final); }
    void emitError(const QString &text) { Q_EMIT error(text); }
    void emitStatus(const QString &text) { Q_EMIT status(text); }

    /// What hasPermission() answers.
    bool permissionGranted = true;
    /// What requestPermission() answers (and grants when true).
    bool grantOnRequest = true;
    /// What initialize() answers.
    bool available = true;
    /// When not empty, listen() throws std::runtime_error with this text.
    QString listenFailsWith;
    bool listening = false;
    /// Names of the calls made, in order ("hasPermission", "requestPermission", "initialize",
    /// "listen", "stop").
    QStringList calls;
};
