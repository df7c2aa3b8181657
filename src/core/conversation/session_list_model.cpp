/*
 * Turns stored session identifiers into the flat rows a drawer shows, folder headers included.
 * setIds() and refreshTitles() run rebuildRows() inside a model reset; it reads pins, folders,
 * custom titles and index entries, gets the order from groupedOrder() and displayOrder(), and
 * fills the rows that data() answers from. Sessions without an index entry get placeholder values
 * until the index reports a rebuild, which fills their rows in place. The two row lookups hold
 * positions in m_rows, so all three have to be rebuilt together.
 */
#include "session_list_model.h"

#include "storage/chat_storage.h"
#include "storage/preference_store.h"

#include <QSet>

#include <algorithm>

SessionListModel::SessionListModel(QObject *parent) : QAbstractListModel(parent) { }

int SessionListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SessionListModel::data(const QModelIndex &index, int role) const
{
    // Rejects rows outside the list, so the at() below cannot throw for an outdated index.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(size_t(index.row()));
    // These roles read the same fields for both kinds of row; the rest go on to the switch for
    // their kind.
    switch (role) {
    case IsFolderRole:
        return row.isFolder;
    case FolderIdRole:
        return row.folderId;
    case FolderNameRole:
        return row.folderName;
    case FolderCountRole:
        return row.folderCount;
    case CollapsedRole:
        return row.isFolder && m_collapsed.contains(row.folderId);
    default:
        break;
    }
    if (row.isFolder) {
        // A folder's row answers the session roles too, so one delegate can take both kinds.
        switch (role) {
        case SessionIdRole:
        case CustomTitleRole:
            return QString();
        case TitleRole:
            return row.folderName;
        case PinnedRole:
        case CurrentRole:
            return false;
        case MessageCountRole:
        case LastActivityRole:
            return 0;
        default:
            return {};
        }
    }
    switch (role) {
    case SessionIdRole:
        return row.id;
    case TitleRole:
        return shownTitle(row.id);
    case PinnedRole:
        return row.pinned;
    case CurrentRole:
        // Compared on each read instead of being stored in the row, so setCurrentId() only has to
        // announce the change.
        return row.id == m_currentId;
    case CustomTitleRole:
        return row.customTitle;
    case MessageCountRole:
        return row.entry.messageCount;
    case LastActivityRole:
        return row.entry.lastActivityMs;
    default:
        return {};
    }
}

QHash<int, QByteArray> SessionListModel::roleNames() const
{
    return {
        { SessionIdRole, "sessionId" },   { TitleRole, "title" },
        { PinnedRole, "pinned" },         { CurrentRole, "current" },
        { CustomTitleRole, "customTitle" }, { MessageCountRole, "messageCount" },
        { LastActivityRole, "lastActivity" }, { IsFolderRole, "isFolder" },
        { FolderIdRole, "folderId" },     { FolderNameRole, "folderName" },
        { FolderCountRole, "folderCount" }, { CollapsedRole, "collapsed" },
    };
}

// The custom title is weighed against the title given in this run or, without one, the indexed
// title. An identifier that has no row, because it is not listed or its folder is collapsed, has
// neither custom nor indexed title here, which leaves this run's title or kUntitled.
QString SessionListModel::shownTitle(const QString &id) const
{
    const int at = m_rowOf.value(id, -1);
    const QString custom = at >= 0 ? m_rows.at(size_t(at)).customTitle : QString();
    if (const auto known = m_known.constFind(id); known != m_known.constEnd())
        return ChatStorage::preferredTitle(custom, *known);
    const QString stored = at >= 0 ? m_rows.at(size_t(at)).entry.title : QString();
    return ChatStorage::preferredTitle(custom, stored.isEmpty() ? QString::fromLatin1(kUntitled) : stored);
}

void SessionListModel::setIds(const QStringList &ids)
{
    beginResetModel();
    m_ids = ids;
    rebuildRows();
    endResetModel();
    // Sent even when the number stays the same, because the ids property shares this signal and
    // its content may have changed.
    Q_EMIT countChanged();
    Q_EMIT foldersChanged();
}

QStringList SessionListModel::shownIds() const
{
    QStringList out;
    out.reserve(qsizetype(m_rows.size()));
    for (const Row &row : m_rows) {
        if (!row.isFolder)
            out.append(row.id);
    }
    return out;
}

QVariantList SessionListModel::folders() const
{
    QVariantList out;
    for (const SessionFolders::Folder &folder : m_folders.folders) {
        // The count comes from the folder's header row, which exists and counts its members even
        // while the folder is collapsed.
        const int at = m_folderRowOf.value(folder.id, -1);
        out.append(QVariantMap { { QStringLiteral("folderId"), folder.id },
                                 { QStringLiteral("name"), folder.name },
                                 { QStringLiteral("count"), at >= 0 ? m_rows.at(size_t(at)).folderCount : 0 } });
    }
    return out;
}

// Sorts the identifiers into one list per folder, then orders each list. A folder without sessions
// still yields a group, and the group "" always comes last, even when empty. With ids [1, 2, 3],
// session 2 in folder f, no pins and no known times, the result is (f, [2]), ("", [3, 1]).
QList<QPair<QString, QStringList>> SessionListModel::groupedOrder(const QStringList &ids, const QStringList &pinned,
                                                                   const SessionIndex::Entries &entries,
                                                                   const SessionFolders::State &folders)
{
    QHash<QString, QStringList> byFolder;
    for (const QString &id : ids)
        byFolder[folders.folderOf(id)].append(id);
    QList<QPair<QString, QStringList>> out;
    for (const SessionFolders::Folder &folder : folders.folders)
        out.append({ folder.id, displayOrder(byFolder.value(folder.id), pinned, entries) });
    out.append({ QString(), displayOrder(byFolder.value(QString()), pinned, entries) });
    return out;
}

void SessionListModel::setCollapsed(const QString &folderId, bool collapsed)
{
    // Nothing is written when the folder already has that state or does not exist.
    if (m_collapsed.contains(folderId) == collapsed || m_folders.indexOf(folderId) < 0)
        return;
    if (SessionFolders::setCollapsed(PreferenceStore::instance(), folderId, collapsed))
        refreshTitles();
}

// Places the pinned sessions first, then sorts the others by activity. With ids [100, 200, 300],
// pins [200, 999] and a last activity of 500 for 100 only, 999 is dropped as unlisted, 100 sorts
// by 500 and 300 by its own number, giving [200, 100, 300].
QStringList SessionListModel::displayOrder(const QStringList &ids, const QStringList &pinned,
                                           const SessionIndex::Entries &entries)
{
    const QSet<QString> listed(ids.cbegin(), ids.cend());
    QStringList out;
    QSet<QString> placed;
    for (const QString &id : pinned) {
        // Skips pins whose session is no longer listed, and repeated pins.
        if (listed.contains(id) && !placed.contains(id)) {
            out.append(id);
            placed.insert(id);
        }
    }
    struct Keyed
    {
        qint64 key;
        QString id;
    };
    std::vector<Keyed> rest;
    rest.reserve(size_t(ids.size()));
    for (const QString &id : ids) {
        if (placed.contains(id))
            continue;
        const auto entry = entries.constFind(id);
        // An identifier is the session's start time in ms, so it stands in for a missing time.
        const qint64 activity = entry != entries.cend() ? entry->lastActivityMs : 0;
        rest.push_back({ activity > 0 ? activity : id.toLongLong(), id });
    }
    // Equal times are settled by the larger identifier. Identifiers that are not numbers convert
    // to 0, and the stable sort leaves such ties in the store's order.
    std::stable_sort(rest.begin(), rest.end(), [](const Keyed &a, const Keyed &b) {
        if (a.key != b.key)
            return a.key > b.key;
        return a.id.toLongLong() > b.id.toLongLong();
    });
    for (const Keyed &keyed : rest)
        out.append(keyed.id);
    return out;
}

// Callers have to wrap this in beginResetModel() and endResetModel(), since it replaces the rows
// without any signal of its own.
void SessionListModel::rebuildRows()
{
    PreferenceStore *store = PreferenceStore::instance();
    SessionIndex *index = SessionIndex::of(store);
    // Connected before rebuildMissing() is called at the end, so the answer to that request is not
    // missed.
    watchIndex(index);
    const QStringList pinned = store->getStringList(QString::fromLatin1(ChatStorage::kPinnedSessions))
                                   .value_or(QStringList {});
    const SessionIndex::Entries &entries = index->entries();
    m_folders = SessionFolders::read(store);
    m_collapsed = QSet<QString>(m_folders.collapsed.cbegin(), m_folders.collapsed.cend());
    const QSet<QString> pinnedSet(pinned.cbegin(), pinned.cend());

    m_rows.clear();
    m_rows.reserve(size_t(m_ids.size() + m_folders.folders.size()));
    m_rowOf.clear();
    m_rowOf.reserve(m_ids.size());
    m_folderRowOf.clear();
    m_sessionCount = 0;
    bool incomplete = false;
    const auto groups = groupedOrder(m_ids, pinned, entries, m_folders);
    for (const auto &[folderId, members] : groups) {
        // Counted before the collapsed check, so hidden sessions stay in the total.
        m_sessionCount += int(members.size());
        const qsizetype folderAt = m_folders.indexOf(folderId);
        const QString folderName = folderAt >= 0 ? m_folders.folders.at(folderAt).name : QString();
        if (!folderId.isEmpty()) {
            Row header;
            header.isFolder = true;
            // Keeps the rebuild handler from looking up an index entry for a header, whose session
            // identifier is empty.
            header.indexed = true;
            header.folderId = folderId;
            header.folderName = folderName;
            header.folderCount = int(members.size());
            // The size before push_back() is the position the row is about to take.
            m_folderRowOf.insert(folderId, int(m_rows.size()));
            m_rows.push_back(std::move(header));
            // Members of a collapsed folder get no row and no place in m_rowOf, and a missing
            // index entry among them does not by itself ask for a rebuild.
            if (m_collapsed.contains(folderId))
                continue;
        }
        for (const QString &id : members) {
            Row row;
            row.id = id;
            row.folderId = folderId;
            row.folderName = folderName;
            row.customTitle = store->getString(ChatStorage::customTitleKey(id)).value_or(QString());
            row.pinned = pinnedSet.contains(id);
            if (const auto entry = entries.constFind(id); entry != entries.cend()) {
                row.entry = *entry;
                row.indexed = true;
            } else {
                incomplete = true;
            }
            m_rowOf.insert(id, int(m_rows.size()));
            m_rows.push_back(std::move(row));
        }
    }
    // Requested once for the whole list, after the rows the rebuilt signal will fill have been
    // made.
    if (incomplete)
        index->rebuildMissing();
}

// Follows the given index and lets go of the previous one. rebuildRows() calls this every time, so
// without the early return each refresh would add another connection and the handler would run
// several times per rebuild.
void SessionListModel::watchIndex(SessionIndex *sessionIndex)
{
    if (m_index == sessionIndex)
        return;
    if (m_index)
        disconnect(m_index, nullptr, this, nullptr);
    m_index = sessionIndex;
    // Titles found by a rebuild show in place; order only changes at the next refresh.
    connect(sessionIndex, &SessionIndex::rebuilt, this, [this] {
        if (!m_index)
            return;
        for (Row &row : m_rows) {
            // Rows that had an entry when they were built keep it; only the gaps are filled.
            if (row.indexed)
                continue;
            if (const auto entry = m_index->entry(row.id)) {
                row.entry = *entry;
                row.indexed = true;
            }
        }
        // With no rows there is no valid index to report. Otherwise one signal covers the whole
        // list instead of one for each filled row.
        if (!m_rows.empty())
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), { TitleRole, MessageCountRole, LastActivityRole });
    });
}

void SessionListModel::setKnownTitle(const QString &id, const QString &title)
{
    // rebuildRows() never clears these titles, so they outlast every refresh, and a session may
    // get one before it has a row.
    m_known.insert(id, title);
    rowChanged(id, { TitleRole });
}

void SessionListModel::setCustomTitle(const QString &id, const QString &title)
{
    const int row = m_rowOf.value(id, -1);
    // Without a row there is nothing to update; the next rebuild reads the custom title from the
    // store.
    if (row < 0)
        return;
    m_rows.at(size_t(row)).customTitle = title;
    rowChanged(id, { TitleRole, CustomTitleRole });
}

void SessionListModel::setCurrentId(const QString &id)
{
    if (m_currentId == id)
        return;
    const QString previous = m_currentId;
    // Set before the signals, because views read CurrentRole again in response to them. Both the
    // old and the new row are announced, or the old one would keep its mark.
    m_currentId = id;
    rowChanged(previous, { CurrentRole });
    rowChanged(id, { CurrentRole });
}

// Rebuilds from the identifiers given to the last setIds(), so a session stored since then does
// not appear through this call.
void SessionListModel::refreshTitles()
{
    const int before = m_sessionCount;
    beginResetModel();
    rebuildRows();
    endResetModel();
    if (before != m_sessionCount)
        Q_EMIT countChanged();
    Q_EMIT foldersChanged();
}

void SessionListModel::rowChanged(const QString &id, const QList<int> &roles)
{
    const int row = m_rowOf.value(id, -1);
    // An identifier without a row is passed over quietly, as with the empty previous identifier
    // when the first session is marked.
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row), roles);
}
