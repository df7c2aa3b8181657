#pragma once

#include "screens/chat/composer_state.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Messages the user sent while an answer was still on its way: they wait, in order, per
// conversation, and go out one by one as the answers end. The list shows the conversation shown.
class QueuedMessages : public QAbstractListModel
{
    Q_OBJECT
    /// Number of messages waiting in the conversation shown.
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role {
        TextRole = Qt::UserRole + 1, ///< the message's text
        AttachmentRole,              ///< the name of the file going with it ("" when none)
    };
    Q_ENUM(Role)

    struct Entry
    {
        QString text;
        std::optional<AttachedFile> attachment;
    };

    explicit QueuedMessages(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Adds a message waiting in `sessionId`.
    void enqueue(const QString &sessionId, Entry entry);
    /// Takes the oldest message waiting in `sessionId`, if any.
    std::optional<Entry> takeFirst(const QString &sessionId);
    bool isEmpty(const QString &sessionId) const { return m_waiting.value(sessionId).isEmpty(); }
    /// The conversation shown changed.
    void setShownSession(const QString &sessionId);
    /// Removes a waiting message of the conversation shown: it is not sent.
    Q_INVOKABLE void remove(int row);
    /// Drops everything waiting in `sessionId` (the conversation was cleared).
    void clear(const QString &sessionId);

Q_SIGNALS:
    void countChanged();

private:
    QHash<QString, QList<Entry>> m_waiting;
    QString m_shownSession;
};
