/*
 * Wraps one pocketsphinx decoder: after load(), startUtterance() opens an utterance, process()
 * feeds it PCM and returns the words so far, and endUtterance() closes it and returns the final
 * words. m_inUtterance keeps starts and ends paired, so calls out of order do nothing or return
 * empty results.
 */
#include "sphinx_decoder.h"

#include <QFileInfo>

#include <pocketsphinx.h>

SphinxDecoder::~SphinxDecoder()
{
    if (m_ps) {
        if (m_inUtterance)
            ps_end_utt(m_ps);
        ps_free(m_ps);
    }
}

bool SphinxDecoder::load(const QString &modelDir, const QString &grammarPath, QString *error)
{
    const QString hmm = modelDir + QStringLiteral("/en-us");
    const QString lm = modelDir + QStringLiteral("/en-us.lm.bin");
    const QString dict = modelDir + QStringLiteral("/cmudict-en-us.dict");
    // Only the search file in use must exist: with a grammar set, the language model may be
    // absent.
    for (const QString &path : { hmm, dict, grammarPath.isEmpty() ? lm : grammarPath }) {
        if (!QFileInfo::exists(path)) {
            *error = QStringLiteral("Missing speech model file: ") + path;
            return false;
        }
    }
    const QByteArray hmmBytes = hmm.toLocal8Bit();
    const QByteArray dictBytes = dict.toLocal8Bit();
    const QByteArray searchKey = grammarPath.isEmpty() ? QByteArray("-lm") : QByteArray("-jsgf");
    const QByteArray searchBytes = (grammarPath.isEmpty() ? lm : grammarPath).toLocal8Bit();
    // The library logs a great deal to stderr otherwise.
    cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmmBytes.constData(), "-dict",
                                   dictBytes.constData(), searchKey.constData(), searchBytes.constData(),
                                   "-logfn", "/dev/null", nullptr);
    if (!config) {
        *error = QStringLiteral("Invalid speech recogniser configuration");
        return false;
    }
    m_ps = ps_init(config);
    // ps_init() holds its own reference to the configuration, so this one is released whether or
    // not it succeeded.
    cmd_ln_free_r(config);
    if (!m_ps) {
        *error = QStringLiteral("Cannot load the speech model");
        return false;
    }
    return true;
}

void SphinxDecoder::startUtterance()
{
    if (!m_ps || m_inUtterance)
        return;
    ps_start_utt(m_ps);
    m_inUtterance = true;
}

SphinxDecoder::Step SphinxDecoder::process(const QByteArray &pcm)
{
    Step step;
    if (!m_ps || !m_inUtterance)
        return step;
    const auto *samples = reinterpret_cast<const int16 *>(pcm.constData());
    // The length counts samples, not bytes: 3200 bytes are 1600 samples. The two FALSE values ask
    // for the search to run now and say that this is not the whole utterance.
    ps_process_raw(m_ps, samples, size_t(pcm.size()) / sizeof(int16), FALSE, FALSE);
    step.words = hypothesis();
    step.inSpeech = ps_get_in_speech(m_ps) != 0;
    return step;
}

QString SphinxDecoder::endUtterance()
{
    if (!m_ps || !m_inUtterance)
        return {};
    ps_end_utt(m_ps);
    m_inUtterance = false;
    // Read after ps_end_utt(), because finishing the search can still change the words.
    return hypothesis();
}

QString SphinxDecoder::hypothesis() const
{
    int32 score = 0;
    const char *hyp = ps_get_hyp(m_ps, &score);
    return hyp ? QString::fromUtf8(hyp).trimmed() : QString();
}
