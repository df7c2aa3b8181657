#include "streaming_answer.h"

#include "markdown/streaming_markdown.h"
#include "streaming_blocks_model.h"

namespace {
// About twenty drawings a second: smooth to the eye, and the cost of a drawing does not
// multiply with the rate at which pieces arrive.
constexpr int kRedrawIntervalMs = 50;
} // namespace

StreamingAnswer::StreamingAnswer(QObject *parent)
    : QObject(parent)
    , m_blocks(new StreamingBlocksModel(this))
{
    m_throttle.setSingleShot(true);
    m_throttle.setInterval(kRedrawIntervalMs);
    connect(&m_throttle, &QTimer::timeout, this, [this] {
        if (!m_pending)
            return;
        m_pending = false;
        redraw();
        m_throttle.start();
    });
}

StreamingAnswer::~StreamingAnswer()
{
    // The rows read the text of the answer shown, which goes first.
    m_blocks->clear();
}

bool StreamingAnswer::isActive() const
{
    return m_active;
}

QAbstractListModel *StreamingAnswer::blocks() const
{
    return m_blocks;
}

int StreamingAnswer::replacesRow() const
{
    const auto it = m_replaces.find(m_shown);
    return it == m_replaces.end() ? -1 : it->second;
}

void StreamingAnswer::begin(const QString &sessionId, int replacesRow)
{
    const int before = this->replacesRow();
    if (sessionId == m_shown) {
        m_throttle.stop();
        m_pending = false;
        m_blocks->clear();
        setActive(false);
    }
    m_answers[sessionId] = std::make_unique<StreamingMarkdown>(true);
    if (replacesRow >= 0)
        m_replaces[sessionId] = replacesRow;
    else
        m_replaces.erase(sessionId);
    if (this->replacesRow() != before)
        Q_EMIT replacesRowChanged();
}

void StreamingAnswer::append(const QString &sessionId, const QString &piece)
{
    const auto it = m_answers.find(sessionId);
    // A piece that comes after its answer ended (or without a beginning) has nowhere to go.
    if (it == m_answers.end() || piece.isEmpty())
        return;
    it->second->append(piece);
    Q_EMIT pieceArrived(sessionId, piece);
    if (sessionId != m_shown)
        return;
    if (m_throttle.isActive()) {
        m_pending = true;
        return;
    }
    redraw();
    m_throttle.start();
}

void StreamingAnswer::end(const QString &sessionId)
{
    const auto it = m_answers.find(sessionId);
    if (it == m_answers.end())
        return;
    if (sessionId == m_shown) {
        // The stored message takes the bubble's place in this same turn of the event loop.
        m_throttle.stop();
        m_pending = false;
        m_blocks->clear();
        setActive(false);
    }
    m_answers.erase(it);
    const int before = replacesRow();
    m_replaces.erase(sessionId);
    if (replacesRow() != before)
        Q_EMIT replacesRowChanged();
}

void StreamingAnswer::setShownSession(const QString &sessionId)
{
    if (sessionId == m_shown)
        return;
    const int before = replacesRow();
    m_shown = sessionId;
    if (replacesRow() != before)
        Q_EMIT replacesRowChanged();
    m_throttle.stop();
    m_pending = false;
    m_blocks->clear();
    const auto it = m_answers.find(sessionId);
    if (it != m_answers.end()) {
        it->second->rewind();
        redraw();
    }
    setActive(m_blocks->rowCount() > 0);
}

void StreamingAnswer::redraw()
{
    const auto it = m_answers.find(m_shown);
    if (it == m_answers.end())
        return;
    m_blocks->update(*it->second);
    setActive(m_blocks->rowCount() > 0);
}

void StreamingAnswer::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
}
