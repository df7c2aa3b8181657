/*
 * Keeps named folders of sessions in three preference keys and edits them by reading, changing and
 * writing back. Each editing call that takes a store reads a new State, checks its arguments
 * against it and only then applies one Batch, so a refused call writes nothing. forget() differs:
 * it works on the State and Batch of its caller, who has to apply the batch. The folder list and
 * the session map are written as a pair, while the closed folders have a separate write, used
 * where that set changes. No State is kept between calls.
 */
#include "session_folders.h"

#include <QSet>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {
using Json = nlohmann::json;

const QString kFolders = QString::fromLatin1(SessionFolders::kFoldersKey);
const QString kAssignments = QString::fromLatin1(SessionFolders::kAssignmentsKey);
const QString kCollapsed = QString::fromLatin1(SessionFolders::kCollapsedKey);

// An absent key gives a null value and malformed text a discarded one, since exceptions are
// switched off. Neither is an array or an object, so the type checks in read() treat both as
// empty.
Json parsed(PreferenceStore *store, const QString &key)
{
    const std::optional<QString> text = store->getString(key);
    if (!text)
        return Json();
    return Json::parse(text->toStdString(), nullptr, false);
}

QString dumped(const Json &json)
{
    // The replace handler puts U+FFFD where a string is not valid UTF-8; the default handler would
    // throw in the middle of a save.
    return QString::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The folders of `state` that are in `ids`, in the folders' order: the same set of closed
// folders is always written as the same text, and ids of folders that are gone drop out.
QStringList inFoldersOrder(const SessionFolders::State &state, const QSet<QString> &ids)
{
    QStringList out;
    for (const SessionFolders::Folder &folder : state.folders) {
        if (ids.contains(folder.id))
            out.append(folder.id);
    }
    return out;
}
} // namespace

qsizetype SessionFolders::State::indexOf(const QString &folderId) const
{
    for (qsizetype i = 0; i < folders.size(); ++i) {
        if (folders.at(i).id == folderId)
            return i;
    }
    return -1;
}

// The comparison is exact and case-sensitive, so "Work" and "work" are two names. create() and
// rename() pass a name through cleanName() first, so that the form compared is the form stored.
qsizetype SessionFolders::State::indexOfName(const QString &name) const
{
    for (qsizetype i = 0; i < folders.size(); ++i) {
        if (folders.at(i).name == name)
            return i;
    }
    return -1;
}

QString SessionFolders::State::folderOf(const QString &sessionId) const
{
    // An unmapped session gives an empty id. The indexOf() check hides a mapping whose folder is
    // gone, which may still stand in the map.
    const QString folderId = assignments.value(sessionId);
    return !folderId.isEmpty() && indexOf(folderId) >= 0 ? folderId : QString();
}

QString SessionFolders::State::folderNameOf(const QString &sessionId) const
{
    // An unmapped session looks up the empty id; read() accepts no folder with that id, so this
    // ends at -1 and an empty name.
    const qsizetype at = indexOf(assignments.value(sessionId));
    return at >= 0 ? folders.at(at).name : QString();
}

QStringList SessionFolders::State::members(const QString &folderId) const
{
    QStringList out;
    // QMap iterates in key order, which is what sorts the result.
    for (auto it = assignments.cbegin(); it != assignments.cend(); ++it) {
        if (it.value() == folderId)
            out.append(it.key());
    }
    return out;
}

SessionFolders::State SessionFolders::read(PreferenceStore *store)
{
    State state;
    // A value this build cannot read counts as no folders: the conversations stay reachable.
    const Json folders = parsed(store, kFolders);
    if (folders.is_array()) {
        for (const Json &object : folders) {
            if (!object.is_object())
                continue;
            const auto id = object.find("id");
            const auto name = object.find("name");
            if (id == object.end() || !id->is_string() || name == object.end() || !name->is_string())
                continue;
            Folder folder { QString::fromStdString(id->get<std::string>()),
                            QString::fromStdString(name->get<std::string>()) };
            // An empty id means "no folder" in assign() and folderOf(), so no folder may carry it.
            // Of two folders with the same id the first stays.
            if (folder.id.isEmpty() || state.indexOf(folder.id) >= 0)
                continue;
            state.folders.append(std::move(folder));
        }
    }
    const Json assignments = parsed(store, kAssignments);
    if (assignments.is_object()) {
        // Mappings are loaded without asking whether their folder exists; write() puts them back,
        // so they survive edits to other folders.
        for (auto it = assignments.begin(); it != assignments.end(); ++it) {
            if (it.value().is_string())
                state.assignments.insert(QString::fromStdString(it.key()),
                                         QString::fromStdString(it.value().get<std::string>()));
        }
    }
    const Json collapsed = parsed(store, kCollapsed);
    if (collapsed.is_array()) {
        QSet<QString> closed;
        for (const Json &id : collapsed) {
            if (id.is_string())
                closed.insert(QString::fromStdString(id.get<std::string>()));
        }
        // This has to come after the folder list is read, because it filters against it. With
        // folders 1, 2, 3 and a stored ["3","9","1"] the result is ["1","3"].
        state.collapsed = inFoldersOrder(state, closed);
    }
    return state;
}

// Leaves the closed folders out: a caller that changes them also calls writeCollapsed() on the
// same batch.
void SessionFolders::write(PreferenceStore::Batch &batch, const State &state)
{
    Json folders = Json::array();
    for (const Folder &folder : state.folders)
        folders.push_back({ { "id", folder.id.toStdString() }, { "name", folder.name.toStdString() } });
    // nlohmann's object keeps its keys sorted, as QMap does: the text is the same for the same map.
    Json assignments = Json::object();
    for (auto it = state.assignments.cbegin(); it != state.assignments.cend(); ++it)
        assignments[it.key().toStdString()] = it.value().toStdString();
    batch.setString(kFolders, dumped(folders)).setString(kAssignments, dumped(assignments));
}

// Writes the list as it stands; ordering and filtering are done beforehand by inFoldersOrder().
void SessionFolders::writeCollapsed(PreferenceStore::Batch &batch, const State &state)
{
    if (state.collapsed.isEmpty()) {
        batch.remove(kCollapsed);
        return;
    }
    Json ids = Json::array();
    for (const QString &id : state.collapsed)
        ids.push_back(id.toStdString());
    batch.setString(kCollapsed, dumped(ids));
}

QString SessionFolders::cleanName(const QString &name)
{
    // One line: the name stands in a tab-separated line of --list-sessions and in a menu.
    QString out = name;
    // Control characters become spaces instead of vanishing, so the words around them stay apart.
    // simplified() alone would keep those that are not whitespace, such as a bell character.
    for (QChar &c : out) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    // The cut can fall right after a space, hence the second trim: with a space as the 200th
    // character, left() keeps it and trimmed() leaves 199.
    return out.simplified().left(kMaxNameLength).trimmed();
}

QString SessionFolders::freshId(const State &state, qint64 nowMs)
{
    qint64 candidate = nowMs;
    // The result lies above each numeric id in use, even when the clock was set back. With nowMs
    // 1000 and ids "1000" and "1005" the candidate goes 1000, 1001, 1006. An id that is not a
    // number converts to 0 and does not raise a present-day time.
    for (const Folder &folder : state.folders)
        candidate = std::max(candidate, folder.id.toLongLong() + 1);
    return QString::number(candidate);
}

std::optional<SessionFolders::Folder> SessionFolders::create(PreferenceStore *store, const QString &name, qint64 nowMs)
{
    State state = read(store);
    const QString clean = cleanName(name);
    if (clean.isEmpty() || state.indexOfName(clean) >= 0)
        return std::nullopt;
    Folder folder { freshId(state, nowMs), clean };
    state.folders.append(folder);
    PreferenceStore::Batch batch;
    // The closed folders are not written: a new folder starts open.
    write(batch, state);
    store->apply(std::move(batch));
    return folder;
}

bool SessionFolders::rename(PreferenceStore *store, const QString &folderId, const QString &name)
{
    State state = read(store);
    const qsizetype at = state.indexOf(folderId);
    const QString clean = cleanName(name);
    if (at < 0 || clean.isEmpty())
        return false;
    // A folder may keep its own name: when the holder is the folder itself, the rename goes
    // through and returns true.
    const qsizetype holder = state.indexOfName(clean);
    if (holder >= 0 && holder != at)
        return false;
    state.folders[at].name = clean;
    PreferenceStore::Batch batch;
    write(batch, state);
    store->apply(std::move(batch));
    return true;
}

std::optional<SessionFolders::Removed> SessionFolders::remove(PreferenceStore *store, const QString &folderId)
{
    State state = read(store);
    const qsizetype at = state.indexOf(folderId);
    if (at < 0)
        return std::nullopt;
    // Taken before anything is removed, since the position, the members and the closed flag all
    // describe the state that restore() has to bring back.
    Removed removed { state.folders.at(at), int(at), state.members(folderId), state.collapsed.contains(folderId) };
    state.folders.removeAt(at);
    for (const QString &id : removed.members)
        state.assignments.remove(id);
    PreferenceStore::Batch batch;
    write(batch, state);
    if (removed.collapsed) {
        state.collapsed.removeOne(folderId);
        writeCollapsed(batch, state);
    }
    store->apply(std::move(batch));
    return removed;
}

bool SessionFolders::restore(PreferenceStore *store, const Removed &removed)
{
    State state = read(store);
    QString target;
    // The target is chosen in this order: the folder with the same id if it exists, with its
    // present name and place; else the folder that now has the name; else the removed folder
    // itself, inserted again.
    if (const qsizetype same = state.indexOf(removed.folder.id); same >= 0) {
        target = removed.folder.id;
    } else if (const qsizetype named = state.indexOfName(removed.folder.name); named >= 0) {
        target = state.folders.at(named).id;
    } else {
        target = removed.folder.id;
        // The list may have shrunk since: position 4 in a list of 2 becomes 2, the end.
        state.folders.insert(std::clamp<qsizetype>(removed.position, 0, state.folders.size()), removed.folder);
    }
    // folderOf() is asked, not the raw map, so a session mapped to a folder that is gone counts as
    // free and joins the target.
    for (const QString &id : removed.members) {
        // A conversation moved elsewhere since stays where the user put it.
        if (state.folderOf(id).isEmpty())
            state.assignments.insert(id, target);
    }
    PreferenceStore::Batch batch;
    write(batch, state);
    // Back closed only when it comes back itself: a folder that took its name keeps its own look.
    if (removed.collapsed && target == removed.folder.id && !state.collapsed.contains(target)) {
        // Going through the set and inFoldersOrder() puts the id at its folder's place in the
        // list; a plain append would break the order.
        QSet<QString> closed(state.collapsed.cbegin(), state.collapsed.cend());
        closed.insert(target);
        state.collapsed = inFoldersOrder(state, closed);
        writeCollapsed(batch, state);
    }
    store->apply(std::move(batch));
    return true;
}

bool SessionFolders::setCollapsed(PreferenceStore *store, const QString &folderId, bool collapsed)
{
    State state = read(store);
    if (state.indexOf(folderId) < 0)
        return false;
    if (state.collapsed.contains(folderId) == collapsed)
        return true; // nothing to write
    // Only the key of the closed folders is written below; the folder list and the map stay as
    // stored.
    QSet<QString> closed(state.collapsed.cbegin(), state.collapsed.cend());
    if (collapsed)
        closed.insert(folderId);
    else
        closed.remove(folderId);
    state.collapsed = inFoldersOrder(state, closed);
    PreferenceStore::Batch batch;
    writeCollapsed(batch, state);
    store->apply(std::move(batch));
    return true;
}

bool SessionFolders::assign(PreferenceStore *store, const QString &sessionId, const QString &folderId)
{
    State state = read(store);
    if (!folderId.isEmpty() && state.indexOf(folderId) < 0)
        return false;
    if (folderId.isEmpty()) {
        if (state.assignments.remove(sessionId) == 0)
            return true; // nothing to write
    } else {
        // folderId is not empty here, so an unmapped session, whose value is empty, cannot match
        // by accident.
        if (state.assignments.value(sessionId) == folderId)
            return true;
        // Replaces an earlier mapping, which keeps a session in at most one folder.
        state.assignments.insert(sessionId, folderId);
    }
    PreferenceStore::Batch batch;
    write(batch, state);
    store->apply(std::move(batch));
    return true;
}

// The whole folder list is written along with the map, so `state` must be current; an outdated one
// would put old folders back.
void SessionFolders::forget(PreferenceStore::Batch &batch, State &state, const QStringList &sessionIds)
{
    bool changed = false;
    // remove() stands on the left of || so that it runs for each id. The other way round, the
    // first hit would short-circuit the rest and leave their mappings behind.
    for (const QString &id : sessionIds)
        changed = state.assignments.remove(id) > 0 || changed;
    if (changed)
        write(batch, state);
}
