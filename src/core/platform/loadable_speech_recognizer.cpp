/*
 * Forwards speech recognition to an object made by the voice module, which is loaded on first
 * need. Permission, initialisation and listening go through real(), which tries the load once and
 * remembers the outcome; stop() looks at m_real alone. The loaded recogniser's signals are emitted
 * again from this object, so callers connect here and need not know whether the module is loaded
 * yet.
 */
#include "loadable_speech_recognizer.h"

#include "base/logging.h"
#include "platform/loadable_module.h"

#include <stdexcept>

LoadableSpeechRecognizer::LoadableSpeechRecognizer(QString moduleDirectory, QObject *parent)
    : SpeechRecognizer(parent)
    , m_moduleDirectory(std::move(moduleDirectory))
{
}

SpeechRecognizer *LoadableSpeechRecognizer::real()
{
    if (m_tried)
        return m_real;
    // Set before the attempt and kept when it fails: later calls get the null m_real back without
    // another load or a second warning.
    m_tried = true;
    QString error;
    const auto create = reinterpret_cast<LoadableModule::CreateSpeechRecognizer>(LoadableModule::resolve(
        m_moduleDirectory, LoadableModule::kVoice, "quillmate_create_speech_recognizer", &error));
    m_real = create ? create(this) : nullptr;
    if (!m_real) {
        qCWarning(lcSpeech).noquote() << QStringLiteral("Voice input is not available: ") + error;
        return nullptr;
    }
    connect(m_real, &SpeechRecognizer::result, this, &SpeechRecognizer::result);
    connect(m_real, &SpeechRecognizer::error, this, &SpeechRecognizer::error);
    connect(m_real, &SpeechRecognizer::status, this, &SpeechRecognizer::status);
    return m_real;
}

// Without the module the microphone is not what is missing: permission is granted, and
// initialize() says recognition is not available.
QCoro::Task<bool> LoadableSpeechRecognizer::hasPermission()
{
    if (SpeechRecognizer *recognizer = real())
        co_return co_await recognizer->hasPermission();
    co_return true;
}

QCoro::Task<bool> LoadableSpeechRecognizer::requestPermission()
{
    if (SpeechRecognizer *recognizer = real())
        co_return co_await recognizer->requestPermission();
    co_return true;
}

QCoro::Task<bool> LoadableSpeechRecognizer::initialize()
{
    if (SpeechRecognizer *recognizer = real())
        co_return co_await recognizer->initialize();
    co_return false;
}

QCoro::Task<> LoadableSpeechRecognizer::listen()
{
    SpeechRecognizer *recognizer = real();
    // There is no result to carry a refusal, so the missing module is reported as an exception to
    // whoever awaits the task.
    if (!recognizer)
        throw std::runtime_error("voice input is not installed");
    co_await recognizer->listen();
}

QCoro::Task<> LoadableSpeechRecognizer::stop()
{
    // Nothing loaded, nothing to stop: stopping never loads the module.
    if (m_real)
        co_await m_real->stop();
}
