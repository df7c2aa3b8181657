#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QTimer>
#include <map>
#include <memory>

class StreamingBlocksModel;
class StreamingMarkdown;

// The answer that is arriving right now, shown as a growing bubble below the messages of the
// conversation it belongs to. The chat screen feeds it the text pieces of a streamed answer; when
// the answer ends the screen stores it as an ordinary message (drawn by the message list) and
// ends the live one here in the same turn of the event loop. Several conversations may stream at
// once; only the one shown is drawn.
class StreamingAnswer : public QObject
{
    Q_OBJECT
    /// True while an answer streams into the conversation shown: the live bubble is drawn.
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)
    /// The rendered pieces of the live answer: blocks that are complete stay as they are, only
    /// the open tail is rendered again.
    Q_PROPERTY(QAbstractListModel *blocks READ blocks CONSTANT)
    /// The row of the answer the live one is a new version of (a regenerated answer): the live
    /// bubble stands in that row's place instead of below the messages; -1 for a new answer.
    Q_PROPERTY(int replacesRow READ replacesRow NOTIFY replacesRowChanged)

public:
    explicit StreamingAnswer(QObject *parent = nullptr);
    ~StreamingAnswer() override;

    bool isActive() const;
    QAbstractListModel *blocks() const;
    int replacesRow() const;

    /// An answer begins streaming for `sessionId` (nothing is drawn until its first text); it
    /// becomes a new version of the answer in row `replacesRow`, or a message of its own (-1).
    void begin(const QString &sessionId, int replacesRow = -1);
    /// A piece of the answer's text for `sessionId`, in order.
    void append(const QString &sessionId, const QString &piece);
    /// The answer for `sessionId` has ended (stored, failed or stopped): its bubble goes.
    void end(const QString &sessionId);
    /// The conversation shown changed.
    void setShownSession(const QString &sessionId);

Q_SIGNALS:
    void activeChanged();
    void replacesRowChanged();
    /// A piece of `sessionId`'s answer arrived, whether that conversation is shown or not (a
    /// command-line question prints it as it comes).
    void pieceArrived(const QString &sessionId, const QString &piece);

private:
    void redraw();
    void setActive(bool active);

    // Each streaming conversation's text so far, by session id.
    std::map<QString, std::unique_ptr<StreamingMarkdown>> m_answers;
    // The row each streaming conversation's answer replaces (regenerated answers only).
    std::map<QString, int> m_replaces;
    QString m_shown;
    StreamingBlocksModel *m_blocks = nullptr;
    // Pieces may come hundreds a second: the first is drawn at once, then the bubble is drawn
    // again at most once per interval with whatever arrived meanwhile.
    QTimer m_throttle;
    bool m_pending = false;
    bool m_active = false;
};
