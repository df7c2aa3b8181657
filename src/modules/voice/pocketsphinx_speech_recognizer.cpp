/*
 * Streams PCM from a microphone or a fed device to a pocketsphinx decoder on a worker thread and
 * reports the words as signals. initialize() must have succeeded before listen(), which opens the
 * input and starts the timer. pump() then queues chunks to the worker, and the answers come back
 * queued to onStep(). Silence after speech, or the end of a fed file or buffer, queues the end of
 * the utterance, whose words reach onFinal(). m_session ties answers to their utterance, so that
 * late ones are dropped.
 */
#include "pocketsphinx_speech_recognizer.h"

#include "sphinx_decoder.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <QCoroSignal>

#include <stdexcept>

namespace {
// 100 ms of audio per step: partial results keep pace with speech without flooding the UI.
constexpr qint64 kChunkBytes = 3200;

// An id that matches no input gives a null device, not the default one, so callers test isNull().
QAudioDevice findInput(const QByteArray &id)
{
    if (id.isEmpty())
        return QMediaDevices::defaultAudioInput();
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    for (const QAudioDevice &device : inputs) {
        if (device.id() == id)
            return device;
    }
    return {};
}
} // namespace

PocketsphinxSpeechRecognizer::PocketsphinxSpeechRecognizer(QObject *parent)
    : SpeechRecognizer(parent)
    , m_modelDir(defaultModelDirectory())
    , m_decoder(std::make_shared<SphinxDecoder>())
{
    m_pumpTimer = new QTimer(this);
    // Polling backs up readyRead for a microphone. For a fed device, whose readyRead is not
    // connected, it is what keeps pump() running after the first call in listen().
    m_pumpTimer->setInterval(50);
    connect(m_pumpTimer, &QTimer::timeout, this, &PocketsphinxSpeechRecognizer::pump);
}

PocketsphinxSpeechRecognizer::~PocketsphinxSpeechRecognizer()
{
    endCapture();
    if (m_thread) {
        // The decoder goes with the last task that holds it, on the worker thread.
        m_thread->quit();
        // Once wait() returns, no task can be running on m_worker, so it may be deleted from this
        // thread.
        m_thread->wait();
        delete m_worker;
    }
}

QString PocketsphinxSpeechRecognizer::defaultModelDirectory()
{
    return QStringLiteral("/usr/share/pocketsphinx/model/en-us");
}

QAudioFormat PocketsphinxSpeechRecognizer::audioFormat()
{
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

QCoro::Task<bool> PocketsphinxSpeechRecognizer::hasPermission()
{
    if (m_feed)
        co_return true;
    // A desktop has no permission prompt: the microphone is usable when an input exists and
    // opens in the decoder's format.
    const QAudioDevice device = findInput(m_deviceId);
    if (device.isNull() || !device.isFormatSupported(audioFormat()))
        co_return false;
    // A supported format does not prove that the device opens, so it is started for a moment and
    // stopped again.
    QAudioSource probe(device, audioFormat());
    QIODevice *io = probe.start();
    const bool opened = io && probe.error() == QAudio::NoError;
    probe.stop();
    co_return opened;
}

QCoro::Task<bool> PocketsphinxSpeechRecognizer::requestPermission()
{
    co_return co_await hasPermission();
}

QCoro::Task<bool> PocketsphinxSpeechRecognizer::initialize()
{
    if (m_load == Load::Loaded)
        co_return true;
    // A call made while the model is loading queues nothing and waits for the same
    // decoderLoaded(). After a failure, a new call queues another attempt.
    if (m_load != Load::Loading) {
        m_load = Load::Loading;
        if (!m_thread) {
            m_thread = new QThread(this);
            m_thread->setObjectName(QStringLiteral("speech-recognizer"));
            m_worker = new QObject;
            m_worker->moveToThread(m_thread);
            m_thread->start();
        }
        QPointer<PocketsphinxSpeechRecognizer> self(this);
        QMetaObject::invokeMethod(
            m_worker,
            [self, decoder = m_decoder, dir = m_modelDir, grammar = m_grammarPath] {
                QString error;
                const bool ok = decoder->isLoaded() || decoder->load(dir, grammar, &error);
                QMetaObject::invokeMethod(
                    self,
                    [self, ok, error] {
                        if (!self)
                            return;
                        // Set before decoderLoaded() is emitted: a coroutine resumed by that
                        // signal may go straight to listen(), which checks m_load.
                        self->m_load = ok ? Load::Loaded : Load::Failed;
                        if (!ok)
                            Q_EMIT self->error(error);
                        Q_EMIT self->decoderLoaded(ok);
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }
    const bool ok = co_await qCoro(this, &PocketsphinxSpeechRecognizer::decoderLoaded);
    co_return ok;
}

QIODevice *PocketsphinxSpeechRecognizer::openInput()
{
    if (m_feed)
        return m_feed;
    const QAudioDevice device = findInput(m_deviceId);
    if (device.isNull())
        throw std::runtime_error("No audio input device");
    m_source = new QAudioSource(device, audioFormat(), this);
    connect(m_source, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError)
            Q_EMIT error(QStringLiteral("error_audio"));
    });
    QIODevice *io = m_source->start();
    // The failed source is deleted and the pointer cleared before the throw, so that a later
    // listen() starts afresh.
    if (!io || m_source->error() != QAudio::NoError) {
        delete m_source;
        m_source = nullptr;
        throw std::runtime_error("The audio input cannot be opened");
    }
    connect(io, &QIODevice::readyRead, this, &PocketsphinxSpeechRecognizer::pump);
    return io;
}

QCoro::Task<> PocketsphinxSpeechRecognizer::listen()
{
    if (m_load != Load::Loaded)
        throw std::runtime_error("The speech recogniser is not initialised");
    if (m_listening)
        co_return;
    // Opened before any state changes: when this throws, m_listening is still false and no session
    // has begun.
    m_input = openInput();
    m_listening = true;
    m_heardSpeech = false;
    m_finishing = false;
    m_lastWords.clear();
    ++m_session;
    // The worker runs its tasks in order, so the utterance is open before the first chunk from
    // pump() arrives; chunks outside an utterance are skipped.
    QMetaObject::invokeMethod(
        m_worker, [decoder = m_decoder] { decoder->startUtterance(); }, Qt::QueuedConnection);
    m_pumpTimer->start();
    Q_EMIT status(QStringLiteral("listening"));
    pump();
    co_return;
}

QCoro::Task<> PocketsphinxSpeechRecognizer::stop()
{
    if (!m_listening)
        co_return;
    ++m_session; // whatever the worker still sends for this utterance is dropped
    endCapture();
    // The words are not wanted, but the utterance must still be closed: startUtterance() does
    // nothing while one is open.
    QMetaObject::invokeMethod(
        m_worker, [decoder = m_decoder] { decoder->endUtterance(); }, Qt::QueuedConnection);
    Q_EMIT status(QStringLiteral("notListening"));
    co_return;
}

void PocketsphinxSpeechRecognizer::endCapture()
{
    m_listening = false;
    m_pumpTimer->stop();
    // Keeps a late readyRead from calling pump(). A fed device belongs to the caller and has no
    // connection to undo.
    if (m_input && m_input != m_feed)
        disconnect(m_input, nullptr, this, nullptr);
    m_input = nullptr;
    if (m_source) {
        m_source->stop();
        // Not deleted at once: a handler of error(), which the source's own stateChanged can emit,
        // may call stop() and so get here while the source is still on the call stack.
        m_source->deleteLater();
        m_source = nullptr;
    }
}

// Hands what the input has to the worker, in steps; a fed device that has ended ends the
// utterance.
void PocketsphinxSpeechRecognizer::pump()
{
    // m_listening stays true until the final words arrive; m_finishing keeps more audio from being
    // queued in the meantime.
    if (!m_listening || m_finishing || !m_input)
        return;
    const int session = m_session;
    QPointer<PocketsphinxSpeechRecognizer> self(this);
    // An audio source's device may report no bytes available and still have some to read.
    for (;;) {
        // A backlog goes out in several steps: one second of audio, 32000 bytes, makes ten chunks
        // of 3200 when each read is full.
        const QByteArray chunk = m_input->read(kChunkBytes);
        if (chunk.isEmpty())
            break;
        QMetaObject::invokeMethod(
            m_worker,
            [self, session, chunk, decoder = m_decoder] {
                if (!decoder->inUtterance())
                    return;
                const SphinxDecoder::Step step = decoder->process(chunk);
                QMetaObject::invokeMethod(
                    self,
                    [self, session, step] {
                        if (self)
                            self->onStep(session, step.words, step.inSpeech);
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }
    // Only a random-access feed has an end that can be seen here. A sequential one may be empty
    // now and get more later, so its utterance ends by silence after speech.
    if (m_input == m_feed && !m_input->isSequential() && m_input->atEnd())
        finishUtterance();
}

void PocketsphinxSpeechRecognizer::finishUtterance()
{
    // Several queued steps may report silence before onFinal() runs; only the first of them ends
    // the utterance.
    if (m_finishing)
        return;
    m_finishing = true;
    m_pumpTimer->stop();
    const int session = m_session;
    QPointer<PocketsphinxSpeechRecognizer> self(this);
    // Runs after the chunks already queued, so the final words cover all the audio handed over.
    QMetaObject::invokeMethod(
        m_worker,
        [self, session, decoder = m_decoder] {
            const QString words = decoder->endUtterance();
            QMetaObject::invokeMethod(
                self,
                [self, session, words] {
                    if (self)
                        self->onFinal(session, words);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void PocketsphinxSpeechRecognizer::onStep(int session, const QString &words, bool inSpeech)
{
    if (session != m_session || !m_listening)
        return;
    // Partial results go out only when the words change: steps giving "hello", "hello", "hello
    // world" emit two.
    if (!words.isEmpty() && words != m_lastWords) {
        m_lastWords = words;
        Q_EMIT result(words, false);
    }
    // Silence before the first speech does not count: with silence, speech, speech, silence, the
    // fourth step ends the utterance.
    if (inSpeech)
        m_heardSpeech = true;
    else if (m_heardSpeech)
        finishUtterance(); // silence after speech: the end of the utterance
}

void PocketsphinxSpeechRecognizer::onFinal(int session, const QString &words)
{
    if (session != m_session)
        return;
    // Capture ends first, so a handler of the final result already sees isListening() false.
    endCapture();
    Q_EMIT result(words, true);
    Q_EMIT status(QStringLiteral("done"));
}
