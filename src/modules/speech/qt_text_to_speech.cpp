#include "qt_text_to_speech.h"

#include "base/logging.h"

#include <QLocale>
#include <QTextToSpeech>

#include <algorithm>

QtTextToSpeech::QtTextToSpeech(QObject *parent)
    : TextToSpeech(parent)
{
}

QtTextToSpeech::~QtTextToSpeech() = default;

double QtTextToSpeech::toQtPitch(double pitch)
{
    return std::clamp(pitch - 1.0, -1.0, 1.0);
}

double QtTextToSpeech::toQtRate(double rate)
{
    return std::clamp((rate - 0.5) * 2.0, -1.0, 1.0);
}

QTextToSpeech *QtTextToSpeech::engine()
{
    if (m_engine)
        return m_engine;
    // Made on first use: loading the plugin connects to the sound server, which is not free, and
    // many runs never speak. Settings made before are kept and applied here.
    const QStringList engines = QTextToSpeech::availableEngines();
    if (engines.contains(QStringLiteral("speechd")))
        m_engineName = QStringLiteral("speechd");
    else if (engines.contains(QStringLiteral("flite")))
        m_engineName = QStringLiteral("flite");
    else if (!engines.isEmpty())
        m_engineName = engines.first();
    m_engine = m_engineName.isEmpty() ? new QTextToSpeech(this) : new QTextToSpeech(m_engineName, this);
    // Flite starts at pitch 1.0 on Qt's scale, which is not its normal voice: the settings kept
    // so far (normal ones when none were made) are always handed over.
    if (m_locale)
        m_engine->setLocale(*m_locale);
    m_engine->setPitch(m_qtPitch);
    m_engine->setRate(m_qtRate);
    connect(m_engine, &QTextToSpeech::stateChanged, this,
            [this](QTextToSpeech::State state) { onStateChanged(state); });
    connect(m_engine, &QTextToSpeech::errorOccurred, this,
            [](QTextToSpeech::ErrorReason, const QString &text) {
                qCDebug(lcSpeech).noquote() << QStringLiteral("Text-to-speech error: ") + text;
            });
    return m_engine;
}

void QtTextToSpeech::onStateChanged(int state)
{
    switch (state) {
    case QTextToSpeech::Speaking:
        m_speaking = true;
        break;
    case QTextToSpeech::Ready:
        if (m_speaking) {
            m_speaking = false;
            Q_EMIT finished();
        }
        break;
    case QTextToSpeech::Error:
        finishAfterError();
        break;
    default:
        break;
    }
}

// Without a sound server the engine goes straight to Error and never speaks: finish so nobody
// waits for the end of a reading that never starts. Queued, so that a caller who marks the
// reading as started once speak() returns sees the end after that.
void QtTextToSpeech::finishAfterError()
{
    if (!m_speaking)
        return;
    m_speaking = false;
    QMetaObject::invokeMethod(this, &QtTextToSpeech::finished, Qt::QueuedConnection);
}

double QtTextToSpeech::qtPitch() const
{
    return m_engine ? m_engine->pitch() : m_qtPitch;
}

double QtTextToSpeech::qtRate() const
{
    return m_engine ? m_engine->rate() : m_qtRate;
}

QCoro::Task<> QtTextToSpeech::setLanguage(QString language)
{
    m_locale = QLocale(language);
    if (m_engine)
        m_engine->setLocale(*m_locale);
    co_return;
}

QCoro::Task<> QtTextToSpeech::setPitch(double pitch)
{
    m_qtPitch = toQtPitch(pitch);
    if (m_engine)
        m_engine->setPitch(m_qtPitch);
    co_return;
}

QCoro::Task<> QtTextToSpeech::setSpeechRate(double rate)
{
    m_qtRate = toQtRate(rate);
    if (m_engine)
        m_engine->setRate(m_qtRate);
    co_return;
}

QCoro::Task<> QtTextToSpeech::speak(QString text)
{
    QTextToSpeech *tts = engine();
    m_speaking = true;
    tts->say(text);
    // An engine already in Error may not announce anything for this text.
    if (tts->state() == QTextToSpeech::Error)
        finishAfterError();
    co_return;
}

QCoro::Task<> QtTextToSpeech::stop()
{
    if (m_engine)
        m_engine->stop();
    co_return;
}

QCoro::Task<> QtTextToSpeech::pause()
{
    if (m_engine)
        m_engine->pause();
    co_return;
}
