#include "screens/chat/answer_announcer.h"

#include "base/async.h"
#include "base/logging.h"
#include "conversation/message_list_model.h"
#include "platform/assistive_technology.h"
#include "platform/text_to_speech.h"

#include <utility>

namespace {
void logFailure(const QString &failure)
{
    qCDebug(lcSpeech).noquote() << QStringLiteral("Stopping read-aloud failed: ") + failure;
}
} // namespace

AnswerAnnouncer::AnswerAnnouncer(QObject *parent)
    : QObject(parent)
{
}

void AnswerAnnouncer::setMessages(MessageListModel *messages)
{
    if (m_messages == messages)
        return;
    disconnect(m_insertions);
    disconnect(m_versions);
    m_messages = messages;
    // A loaded conversation arrives as a model reset, not as insertions: only new rows speak,
    // and a regenerated answer, which arrives as a new version of its row.
    if (m_messages) {
        m_insertions = connect(m_messages, &QAbstractItemModel::rowsInserted, this,
                               [this](const QModelIndex &, int first, int last) { onRowsInserted(first, last); });
        m_versions = connect(m_messages, &MessageListModel::versionAdded, this,
                             [this](int row) { onRowsInserted(row, row); });
    }
    Q_EMIT messagesChanged();
}

void AnswerAnnouncer::setReadAloudSpeaking(bool speaking)
{
    if (m_readAloudSpeaking == speaking)
        return;
    m_readAloudSpeaking = speaking;
    Q_EMIT readAloudSpeakingChanged();
    if (!speaking && !m_heldBack.isEmpty())
        setText(std::exchange(m_heldBack, QString()));
}

void AnswerAnnouncer::announce(const QString &text)
{
    handle(AnnouncementPolicy::Source::UserAction, text);
}

void AnswerAnnouncer::announceAnswer(const QString &text)
{
    handle(AnnouncementPolicy::Source::NewAnswer, text);
}

QString AnswerAnnouncer::answerAnnouncement(const QString &text, bool hasImage)
{
    if (hasImage && text.trimmed().isEmpty())
        return tr("Quillmate sent a picture");
    return tr("Quillmate: %1").arg(text);
}

void AnswerAnnouncer::handle(AnnouncementPolicy::Source source, const QString &text)
{
    if (text.isEmpty())
        return;
    const AssistiveTechnology *at = AssistiveTechnology::instance();
    const auto decision = AnnouncementPolicy::decide(source, m_readAloudSpeaking, at && at->isActive());
    if (decision.stopReadAloud) {
        if (TextToSpeech *tts = TextToSpeech::instance())
            Async::start(tts->stop(), this, logFailure);
    }
    if (decision.holdBack)
        m_heldBack = text; // only the latest waits: older answers are on screen anyway
    if (decision.announceNow)
        setText(text);
}

void AnswerAnnouncer::setText(const QString &text)
{
    // The same text again is still a new event for the listener: clear it first so the name
    // changes twice.
    if (m_text == text) {
        m_text.clear();
        Q_EMIT textChanged();
    }
    m_text = text;
    Q_EMIT textChanged();
}

void AnswerAnnouncer::onRowsInserted(int, int last)
{
    if (!m_messages || !m_messages->isValidRow(last))
        return;
    const ChatMessage &message = m_messages->at(last);
    if (message.isUser())
        return;
    announceAnswer(answerAnnouncement(MessageListModel::readableText(message), message.hasImage()));
}
