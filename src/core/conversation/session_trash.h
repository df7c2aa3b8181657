#pragma once

#include "storage/session_index.h"

#include <QList>
#include <QString>

class PreferenceStore;

// Deleted conversations, kept in the preference store until restored, deleted forever or 30 days
// old. "trash_session_<id>" holds the document as it was; "trash_index" (a JSON array) holds, per
// item, what else the session had: its index entry, its own title, its pin and its places in
// "all_sessions" and "pinned_sessions", so a restore puts it back as it was.
class SessionTrash
{
public:
    static constexpr const char *kIndexKey = "trash_index";
    static constexpr qint64 kKeepMs = qint64(30) * 24 * 60 * 60 * 1000;

    struct Item
    {
        QString id;
        SessionIndexEntry entry;
        QString customTitle;
        qint64 deletedAtMs = 0;
        int listPosition = -1;
        int pinPosition = -1; ///< -1 when not pinned

        /// The title the drawer showed.
        QString shownTitle() const { return customTitle.isEmpty() ? entry.title : customTitle; }
    };

    /// Items, most recently deleted first.
    static QList<Item> items(PreferenceStore *store);
    static std::optional<Item> item(PreferenceStore *store, const QString &id);

    /// Moves a stored session into the trash in one batch; false when it is not stored.
    static bool moveIn(PreferenceStore *store, const QString &id, qint64 nowMs);
    /// Puts an item back in one batch; false when there is no such item or the session exists
    /// again.
    static bool restore(PreferenceStore *store, const QString &id);
    /// Removes an item for good; false when there is none.
    static bool erase(PreferenceStore *store, const QString &id);
    /// Removes the items deleted more than kKeepMs before `nowMs`; gives how many.
    static int purge(PreferenceStore *store, qint64 nowMs);

    static QString documentKey(const QString &id);
};
