/*
 * Keeps deleted sessions as a JSON list under one preference key, with each saved document under a
 * key of its own. The public methods share no state in memory: each reads the list afresh from the
 * store. Those that change something edit that copy, stage the list, the documents and the related
 * session lists in one batch, and apply it as their last step. Sessions enter through moveIn and
 * leave through restore, erase or purge.
 */
#include "session_trash.h"

#include "storage/chat_storage.h"
#include "storage/preference_store.h"
#include "storage/session_folders.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {
using Json = nlohmann::json;

const QString kTrashIndex = QString::fromLatin1(SessionTrash::kIndexKey);
const QString kAllSessions = QString::fromLatin1(ChatStorage::kAllSessions);
const QString kPinned = QString::fromLatin1(ChatStorage::kPinnedSessions);

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// A missing member and one of another type both give a null string, so a damaged item loses that
// field instead of throwing.
QString text(const Json &object, const char *name)
{
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Accepts JSON integers only: 12 is read, while 12.5 or "12" gives the fallback.
qint64 number(const Json &object, const char *name, qint64 fallback)
{
    const auto it = object.find(name);
    return it != object.end() && it->is_number_integer() ? it->get<qint64>() : fallback;
}

QList<SessionTrash::Item> readItems(PreferenceStore *store)
{
    QList<SessionTrash::Item> items;
    // With exceptions switched off, text that does not parse gives a discarded value. That is not
    // an array, so an absent or damaged index reads as an empty trash.
    const Json array = Json::parse(utf8(store->getString(kTrashIndex).value_or(QString())), nullptr, false);
    if (!array.is_array())
        return items;
    for (const Json &object : array) {
        // Every lookup goes by id, so an entry without one could never be found again; it is
        // dropped here and disappears at the next write.
        if (!object.is_object() || text(object, "id").isEmpty())
            continue;
        SessionTrash::Item item;
        item.id = text(object, "id");
        item.entry.title = text(object, "title");
        item.entry.lastActivityMs = number(object, "activity", 0);
        item.entry.messageCount = int(number(object, "messages", 0));
        item.customTitle = text(object, "customTitle");
        item.deletedAtMs = number(object, "deletedAt", 0);
        // The fallback is -1 because 0 is a real position, the top of the list.
        item.listPosition = int(number(object, "position", -1));
        item.pinPosition = int(number(object, "pin", -1));
        items.append(item);
    }
    return items;
}

void writeItems(PreferenceStore::Batch &batch, const QList<SessionTrash::Item> &items)
{
    Json array = Json::array();
    for (const SessionTrash::Item &item : items) {
        array.push_back({
            { "id", utf8(item.id) },
            { "title", utf8(item.entry.title) },
            { "activity", item.entry.lastActivityMs },
            { "messages", item.entry.messageCount },
            { "customTitle", utf8(item.customTitle) },
            { "deletedAt", item.deletedAtMs },
            { "position", item.listPosition },
            { "pin", item.pinPosition },
        });
    }
    // The replace handler substitutes invalid UTF-8, where the default one would throw and abandon
    // the whole change.
    batch.setString(kTrashIndex, QString::fromStdString(array.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

// A session gone for good leaves its folder too (a listed session of the same id keeps it).
void forgetFolders(PreferenceStore *store, PreferenceStore::Batch &batch, const QStringList &ids)
{
    // Reads the list as stored, without what the batch has staged. Only erase and purge come here;
    // moveIn does not, so a trashed session can still return to its folder.
    const QStringList all = store->getStringList(kAllSessions).value_or(QStringList {});
    QStringList unlisted;
    for (const QString &id : ids) {
        if (!all.contains(id))
            unlisted.append(id);
    }
    if (unlisted.isEmpty())
        return;
    SessionFolders::State state = SessionFolders::read(store);
    SessionFolders::forget(batch, state, unlisted);
}

qsizetype find(const QList<SessionTrash::Item> &items, const QString &id)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).id == id)
            return i;
    }
    return -1;
}
} // namespace

QString SessionTrash::documentKey(const QString &id)
{
    return QStringLiteral("trash_session_") + id;
}

QList<SessionTrash::Item> SessionTrash::items(PreferenceStore *store)
{
    QList<Item> items = readItems(store);
    // The sort is stable, so items deleted in the same millisecond keep their stored order.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item &a, const Item &b) { return a.deletedAtMs > b.deletedAtMs; });
    return items;
}

std::optional<SessionTrash::Item> SessionTrash::item(PreferenceStore *store, const QString &id)
{
    const QList<Item> all = readItems(store);
    const qsizetype at = find(all, id);
    if (at < 0)
        return std::nullopt;
    return all.at(at);
}

bool SessionTrash::moveIn(PreferenceStore *store, const QString &id, qint64 nowMs)
{
    QStringList all = store->getStringList(kAllSessions).value_or(QStringList {});
    const qsizetype position = all.indexOf(id);
    const std::optional<QString> document = store->getString(ChatStorage::documentKey(id));
    // Either trace is enough: a listed session without a document, or a document missing from the
    // list. The latter gets list position -1.
    if (position < 0 && !document)
        return false;
    SessionIndex *index = SessionIndex::of(store);
    QStringList pinned = store->getStringList(kPinned).value_or(QStringList {});

    Item item;
    item.id = id;
    item.entry = index->entry(id).value_or(SessionIndex::entryFromDocument(document));
    item.customTitle = store->getString(ChatStorage::customTitleKey(id)).value_or(QString());
    item.deletedAtMs = nowMs;
    // Both positions must be taken before the id is removed from the lists below, or they would
    // always be -1.
    item.listPosition = int(position);
    item.pinPosition = int(pinned.indexOf(id));

    QList<Item> items = readItems(store);
    // The trash holds one item per id, so deleting a session again replaces its earlier item.
    if (const qsizetype old = find(items, id); old >= 0)
        items.removeAt(old);
    items.append(item);

    all.removeAll(id);
    PreferenceStore::Batch batch;
    if (document)
        batch.setString(documentKey(id), *document);
    batch.remove(ChatStorage::documentKey(id)).setStringList(kAllSessions, all).remove(ChatStorage::customTitleKey(id));
    // removeAll gives the number removed; at zero the pinned list is not rewritten.
    if (pinned.removeAll(id))
        batch.setStringList(kPinned, pinned);
    index->drop(batch, id);
    writeItems(batch, items);
    store->apply(std::move(batch));
    return true;
}

bool SessionTrash::restore(PreferenceStore *store, const QString &id)
{
    QList<Item> items = readItems(store);
    const qsizetype at = find(items, id);
    QStringList all = store->getStringList(kAllSessions).value_or(QStringList {});
    // An id that is listed again is refused, since restoring would overwrite the live document and
    // list the id twice.
    if (at < 0 || all.contains(id))
        return false;
    const Item item = items.takeAt(at);

    PreferenceStore::Batch batch;
    if (const std::optional<QString> document = store->getString(documentKey(id)))
        batch.setString(ChatStorage::documentKey(id), *document);
    // The list may have shrunk since the deletion, so the position is clamped: 5 in a list of 3
    // becomes 3, the end. Position -1 also goes to the end.
    all.insert(std::clamp<qsizetype>(item.listPosition < 0 ? all.size() : item.listPosition, 0, all.size()), id);
    batch.setStringList(kAllSessions, all);
    if (!item.customTitle.isEmpty())
        batch.setString(ChatStorage::customTitleKey(id), item.customTitle);
    if (item.pinPosition >= 0) {
        QStringList pinned = store->getStringList(kPinned).value_or(QStringList {});
        pinned.insert(std::min<qsizetype>(item.pinPosition, pinned.size()), id);
        batch.setStringList(kPinned, pinned);
    }
    SessionIndex::of(store)->put(batch, id, item.entry);
    batch.remove(documentKey(id));
    writeItems(batch, items);
    store->apply(std::move(batch));
    return true;
}

bool SessionTrash::erase(PreferenceStore *store, const QString &id)
{
    QList<Item> items = readItems(store);
    const qsizetype at = find(items, id);
    if (at < 0)
        return false;
    items.removeAt(at);
    PreferenceStore::Batch batch;
    batch.remove(documentKey(id));
    writeItems(batch, items);
    forgetFolders(store, batch, { id });
    store->apply(std::move(batch));
    return true;
}

int SessionTrash::purge(PreferenceStore *store, qint64 nowMs)
{
    QList<Item> items = readItems(store);
    PreferenceStore::Batch batch;
    int purged = 0;
    QStringList gone;
    // Walks backwards because removeAt shifts only the items after i, which have been visited
    // already.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        // An item exactly kKeepMs old (2,592,000,000 ms) stays; one millisecond more and it goes.
        if (nowMs - items.at(i).deletedAtMs > kKeepMs) {
            batch.remove(documentKey(items.at(i).id));
            gone.append(items.at(i).id);
            items.removeAt(i);
            ++purged;
        }
    }
    // With nothing expired, the store is not written at all.
    if (purged > 0) {
        writeItems(batch, items);
        forgetFolders(store, batch, gone);
        store->apply(std::move(batch));
    }
    return purged;
}
