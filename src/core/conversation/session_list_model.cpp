#include "session_list_model.h"

#include "base/async.h"
#include "storage/chat_storage.h"

#include <QPointer>

SessionListModel::SessionListModel(QObject *parent) : QAbstractListModel(parent) { }

int SessionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant SessionListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QString &id = m_ids.at(index.row());
    switch (role) {
    case SessionIdRole:
        return id;
    case TitleRole:
        if (const auto known = m_known.constFind(id); known != m_known.constEnd())
            return *known;
        if (const auto stored = m_stored.constFind(id); stored != m_stored.constEnd())
            return *stored;
        readStoredTitle(id);
        return QString::fromLatin1(kUntitled);
    default:
        return {};
    }
}

QHash<int, QByteArray> SessionListModel::roleNames() const
{
    return { { SessionIdRole, "sessionId" }, { TitleRole, "title" } };
}

void SessionListModel::setIds(const QStringList &ids)
{
    beginResetModel();
    m_ids = ids;
    endResetModel();
    Q_EMIT countChanged();
}

void SessionListModel::setKnownTitle(const QString &id, const QString &title)
{
    m_known.insert(id, title);
    titleChanged(id);
}

void SessionListModel::refreshTitles()
{
    m_stored.clear();
    if (!m_ids.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_ids.size()) - 1), { TitleRole });
}

void SessionListModel::readStoredTitle(const QString &id) const
{
    if (m_reading.contains(id))
        return;
    m_reading.insert(id);
    auto *self = const_cast<SessionListModel *>(this);
    Async::start([](QPointer<SessionListModel> model, QString id) -> QCoro::Task<> {
        QString title = QString::fromLatin1(kUntitled);
        try {
            title = co_await ChatStorage::getSessionTitle(id);
        } catch (const std::exception &) {
            // An unreadable document keeps its row at "New Chat".
        }
        if (!model)
            co_return;
        if (title.isEmpty())
            title = QString::fromLatin1(kUntitled);
        // Queued: the store may answer before the view has taken "New Chat" from data().
        QMetaObject::invokeMethod(
            model.data(),
            [model, id, title] {
                if (!model)
                    return;
                model->m_reading.remove(id);
                model->m_stored.insert(id, title);
                model->titleChanged(id);
            },
            Qt::QueuedConnection);
    }(QPointer<SessionListModel>(self), id));
}

void SessionListModel::titleChanged(const QString &id)
{
    const int row = int(m_ids.indexOf(id));
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row), { TitleRole });
}
