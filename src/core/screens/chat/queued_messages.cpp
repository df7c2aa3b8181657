/*
 * Keeps a first-in, first-out list of unsent messages per session and presents one session's list
 * as a Qt model. enqueue() and takeFirst() work on any session, but they notify the views only
 * when it is the one set by setShownSession(). Lists that run empty are removed from the hash, and
 * a missing entry reads as an empty list.
 */
#include "queued_messages.h"

QueuedMessages::QueuedMessages(QObject *parent) : QAbstractListModel(parent) { }

int QueuedMessages::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_waiting.value(m_shownSession).size());
}

QVariant QueuedMessages::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry &entry = m_waiting.value(m_shownSession).at(index.row());
    switch (role) {
    case TextRole:
        return entry.text;
    case AttachmentRole:
        return entry.attachment ? entry.attachment->name : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> QueuedMessages::roleNames() const
{
    return { { TextRole, "text" }, { AttachmentRole, "attachment" } };
}

void QueuedMessages::enqueue(const QString &sessionId, Entry entry)
{
    QList<Entry> &list = m_waiting[sessionId];
    const bool visible = sessionId == m_shownSession;
    // The new row's index is the size before appending, and Qt requires the announcement before
    // the data changes.
    if (visible)
        beginInsertRows({}, int(list.size()), int(list.size()));
    list.append(std::move(entry));
    if (visible) {
        endInsertRows();
        Q_EMIT countChanged();
    }
}

std::optional<QueuedMessages::Entry> QueuedMessages::takeFirst(const QString &sessionId)
{
    const auto it = m_waiting.find(sessionId);
    if (it == m_waiting.end() || it->isEmpty())
        return std::nullopt;
    const bool visible = sessionId == m_shownSession;
    if (visible)
        beginRemoveRows({}, 0, 0);
    Entry entry = it->takeFirst();
    // This comes after the entry has been moved out, as erasing invalidates the iterator.
    if (it->isEmpty())
        m_waiting.erase(it);
    if (visible) {
        endRemoveRows();
        Q_EMIT countChanged();
    }
    return entry;
}

void QueuedMessages::setShownSession(const QString &sessionId)
{
    if (sessionId == m_shownSession)
        return;
    // Switching sessions exchanges all rows at once, so the model is reset.
    beginResetModel();
    m_shownSession = sessionId;
    endResetModel();
    Q_EMIT countChanged();
}

void QueuedMessages::remove(int row)
{
    const auto it = m_waiting.find(m_shownSession);
    // The row comes from the view and may be out of date, so it is checked against the current
    // list.
    if (it == m_waiting.end() || row < 0 || row >= it->size())
        return;
    beginRemoveRows({}, row, row);
    it->removeAt(row);
    if (it->isEmpty())
        m_waiting.erase(it);
    endRemoveRows();
    Q_EMIT countChanged();
}

void QueuedMessages::clear(const QString &sessionId)
{
    const auto it = m_waiting.find(sessionId);
    if (it == m_waiting.end())
        return;
    const bool visible = sessionId == m_shownSession;
    // A session in the background is dropped without touching the model, whose rows do not change.
    if (visible)
        beginResetModel();
    m_waiting.erase(it);
    if (visible) {
        endResetModel();
        Q_EMIT countChanged();
    }
}
