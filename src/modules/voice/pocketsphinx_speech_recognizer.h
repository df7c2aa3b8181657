#pragma once

#include "platform/speech_recognizer.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QIODevice>
#include <QPointer>

#include <memory>

class QAudioSource;
class QThread;
class QTimer;
class SphinxDecoder;

// Offline speech recognition with pocketsphinx, fed from an audio input (the default one, or one
// picked by id) or from any QIODevice giving 16 kHz mono signed 16-bit PCM. The decoder lives on
// a worker thread; results come back on the object's own thread. An utterance ends when the
// voice activity detector hears silence after speech (or the fed device ends): that gives the
// final result and listening stops.
class PocketsphinxSpeechRecognizer : public SpeechRecognizer
{
    Q_OBJECT
public:
    explicit PocketsphinxSpeechRecognizer(QObject *parent = nullptr);
    ~PocketsphinxSpeechRecognizer() override;

    static QString defaultModelDirectory();
    /// The PCM format the decoder takes.
    static QAudioFormat audioFormat();

    /// Folder with en-us/, en-us.lm.bin and cmudict-en-us.dict. Set before initialize().
    void setModelDirectory(const QString &dir) { m_modelDir = dir; }
    /// A JSGF grammar to recognise instead of the general language model. Set before initialize().
    void setGrammarFile(const QString &path) { m_grammarPath = path; }
    /// Audio input by device id; empty for the system's default input.
    void setInputDeviceId(const QByteArray &id) { m_deviceId = id; }
    /// Reads PCM from `device` (open, not owned) instead of an audio input.
    void setAudioFeed(QIODevice *device) { m_feed = device; }

    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<bool> initialize() override;
    QCoro::Task<> listen() override;
    QCoro::Task<> stop() override;

    bool isListening() const { return m_listening; }

Q_SIGNALS:
    /// Internal: the worker finished loading the model.
    void decoderLoaded(bool ok);

private:
    QIODevice *openInput();
    void pump();
    void endCapture();
    void finishUtterance();
    void onStep(int session, const QString &words, bool inSpeech);
    void onFinal(int session, const QString &words);

    QString m_modelDir;
    QString m_grammarPath;
    QByteArray m_deviceId;
    QPointer<QIODevice> m_feed;

    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr;                // lives on m_thread; the decoder's context
    std::shared_ptr<SphinxDecoder> m_decoder;    // touched on m_thread only
    enum class Load { None, Loading, Loaded, Failed } m_load = Load::None;

    QAudioSource *m_source = nullptr;
    QPointer<QIODevice> m_input;
    QTimer *m_pumpTimer = nullptr;
    bool m_listening = false;
    bool m_heardSpeech = false;
    bool m_finishing = false;
    int m_session = 0;
    QString m_lastWords;
};
