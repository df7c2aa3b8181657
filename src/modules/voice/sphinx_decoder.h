#pragma once

#include <QByteArray>
#include <QString>

struct ps_decoder_s;

// One pocketsphinx decoder: 16 kHz mono signed 16-bit PCM in, words out. Not thread-safe; the
// recogniser uses it from its worker thread only. Loading the model takes about half a second.
class SphinxDecoder
{
public:
    struct Step
    {
        QString words;        // best hypothesis of the utterance so far
        bool inSpeech = false; // the voice activity detector hears speech
    };

    SphinxDecoder() = default;
    ~SphinxDecoder();
    SphinxDecoder(const SphinxDecoder &) = delete;
    SphinxDecoder &operator=(const SphinxDecoder &) = delete;

    /// Loads the acoustic model, dictionary and either the language model or, when
    /// `grammarPath` is set, that JSGF grammar. False with `error` set when it cannot.
    bool load(const QString &modelDir, const QString &grammarPath, QString *error);
    bool isLoaded() const { return m_ps != nullptr; }

    void startUtterance();
    Step process(const QByteArray &pcm);
    /// Ends the utterance and gives its final words ("" when nothing was recognised).
    QString endUtterance();
    bool inUtterance() const { return m_inUtterance; }

private:
    QString hypothesis() const;

    ps_decoder_s *m_ps = nullptr;
    bool m_inUtterance = false;
};
