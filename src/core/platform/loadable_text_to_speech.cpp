/*
 * Puts off loading the speech engine until the first speak(). Setters called before that only
 * record their value; once an engine exists they pass it on as well. speak() obtains the engine
 * from load(), which tries a single time, and replays the recorded settings before the first text.
 * The engine's finished signal is emitted again from this object.
 */
#include "loadable_text_to_speech.h"

#include "base/logging.h"
#include "platform/loadable_module.h"

LoadableTextToSpeech::LoadableTextToSpeech(QString moduleDirectory, QObject *parent)
    : TextToSpeech(parent)
    , m_moduleDirectory(std::move(moduleDirectory))
{
}

TextToSpeech *LoadableTextToSpeech::load()
{
    if (m_tried)
        return m_real;
    m_tried = true;
    QString error;
    const auto create = reinterpret_cast<LoadableModule::CreateTextToSpeech>(LoadableModule::resolve(
        m_moduleDirectory, LoadableModule::kSpeech, "quillmate_create_text_to_speech", &error));
    m_real = create ? create(this) : nullptr;
    if (!m_real) {
        qCWarning(lcSpeech).noquote() << QStringLiteral("Reading aloud is not available: ") + error;
        return nullptr;
    }
    connect(m_real, &TextToSpeech::finished, this, &TextToSpeech::finished);
    return m_real;
}

QCoro::Task<> LoadableTextToSpeech::setLanguage(QString language)
{
    m_language = language;
    if (m_real)
        co_await m_real->setLanguage(language);
}

QCoro::Task<> LoadableTextToSpeech::setPitch(double pitch)
{
    m_pitch = pitch;
    if (m_real)
        co_await m_real->setPitch(pitch);
}

QCoro::Task<> LoadableTextToSpeech::setSpeechRate(double rate)
{
    m_rate = rate;
    if (m_real)
        co_await m_real->setSpeechRate(rate);
}

QCoro::Task<> LoadableTextToSpeech::speak(QString text)
{
    // Must be taken before load(), which sets m_tried. Later readings skip the replay, since
    // setters reach a loaded engine directly.
    const bool first = !m_tried;
    TextToSpeech *tts = load();
    if (!tts) {
        // Queued, like an engine that fails: a caller marks the reading as started once speak()
        // returns, and must see its end after that.
        QMetaObject::invokeMethod(this, &TextToSpeech::finished, Qt::QueuedConnection);
        co_return;
    }
    if (first) {
        // A setting never made stays empty and is skipped: after only setPitch(1.2), just the
        // pitch is handed over. Each is awaited so that it is in place before the text is spoken.
        if (m_language)
            co_await tts->setLanguage(*m_language);
        if (m_pitch)
            co_await tts->setPitch(*m_pitch);
        if (m_rate)
            co_await tts->setSpeechRate(*m_rate);
    }
    co_await tts->speak(text);
}

// Nothing read yet, nothing to stop: neither loads the module.
QCoro::Task<> LoadableTextToSpeech::stop()
{
    if (m_real)
        co_await m_real->stop();
}

QCoro::Task<> LoadableTextToSpeech::pause()
{
    if (m_real)
        co_await m_real->pause();
}
