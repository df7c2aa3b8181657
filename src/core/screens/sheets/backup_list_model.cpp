/*
 * Feeds a list view with backup copies at once and fills in each copy's conversation count later.
 * reset() swaps in the rows, then a worker thread reads the files in the same order, and its
 * finished signal brings the counts back to the model's own thread. A generation number, raised by
 * each reset(), ties a worker to the list it was started for. data() answers from the rows alone
 * and opens no file.
 */
#include "backup_list_model.h"

#include <QLocale>
#include <QPointer>
#include <QThread>

int BackupListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent asks for the children of a row; a flat list answers 0 there, or tree-aware
    // views would see the list nested under each row.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BackupListModel::data(const QModelIndex &index, int role) const
{
    // Out-of-range and foreign indexes end here with an empty value, so at() below is not asked
    // for a row that does not exist.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case PathRole:
        return row.entry.path;
    case Qt::DisplayRole:
    case DateRole:
        return QLocale().toString(row.entry.created, QLocale::ShortFormat);
    case KindRole:
        return row.entry.kind;
    case ConversationsRole:
        return row.conversations;
    case KindLabelRole:
        return kindLabel(row.entry.kind);
    default:
        return {};
    }
}

QHash<int, QByteArray> BackupListModel::roleNames() const
{
    return { { PathRole, "path" }, { DateRole, "date" }, { KindRole, "kind" }, { ConversationsRole, "conversations" },
             { KindLabelRole, "kindLabel" } };
}

QString BackupListModel::kindLabel(const QString &kind)
{
    // The kinds Backups and the destructive actions write ("daily", then a snapshot's reason).
    if (kind == QLatin1String("daily"))
        return tr("Daily copy");
    if (kind == QLatin1String("clear"))
        return tr("Before a conversation was cleared");
    if (kind == QLatin1String("import"))
        return tr("Before an import");
    if (kind == QLatin1String("restore"))
        return tr("Before a restore");
    if (kind == QLatin1String("delete"))
        return tr("Before a conversation was moved to the trash");
    if (kind == QLatin1String("erase"))
        return tr("Before a conversation was deleted for good");
    return tr("Backup");
}

void BackupListModel::reset(const QList<Backups::Entry> &entries)
{
    beginResetModel();
    m_rows.clear();
    for (const Backups::Entry &entry : entries)
        m_rows.append({ entry, -1 });
    endResetModel();

    // Two resets in a row: the first worker carries 1 while the member already reads 2, so its
    // handler returns without touching the rows or m_counting, which now belong to the second
    // worker.
    const quint64 generation = ++m_generation;
    QStringList paths;
    for (const Backups::Entry &entry : entries)
        paths.append(entry.path);
    m_counting = true;
    Q_EMIT countingChanged();
    // Each copy is a whole store file: read as a stream on a worker, never on the UI thread.
    auto counts = std::make_shared<QList<int>>();
    // The worker has its own copy of the paths and never reads m_rows. It appends one value per
    // path, -1 for a failed read, which keeps position i in the counts equal to row i.
    QThread *worker = QThread::create([paths, counts] {
        for (const QString &path : paths)
            counts->append(Backups::countConversations(path).value_or(-1));
    });
    QPointer<BackupListModel> self(this);
    // With the model as context, this handler is queued to the model's thread and dropped if the
    // model is destroyed first.
    connect(worker, &QThread::finished, this, [self, generation, counts] {
        if (!self || generation != self->m_generation)
            return;
        for (qsizetype i = 0; i < counts->size() && i < self->m_rows.size(); ++i)
            self->m_rows[i].conversations = counts->at(i);
        // An empty list has no index(0) to report, but counting still ends and countsReady() still
        // goes out.
        if (!self->m_rows.isEmpty())
            Q_EMIT self->dataChanged(self->index(0), self->index(int(self->m_rows.size()) - 1), { ConversationsRole });
        self->m_counting = false;
        Q_EMIT self->countingChanged();
        Q_EMIT self->countsReady();
    });
    // The thread object has no parent, so this connection is what frees it.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}
