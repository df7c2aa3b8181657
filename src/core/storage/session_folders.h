#pragma once

#include "storage/preference_store.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Folders of conversations, beside the session keys and unknown to older builds (which ignore
// them): "folders" holds the folders in the drawer's order as a compact JSON array
// [{"id":"<digits>","name":"..."}], and "session_folders" maps a session to the folder it is in
// as a compact JSON object {"<session id>":"<folder id>"} (keys sorted). A session is in at most
// one folder; one not in the map is in none. A mapping whose folder is gone counts as none, and
// the mapping of a session in the trash is kept, so a restore puts it back where it was.
// "folders_collapsed" holds the folders the drawer shows closed, as a compact JSON array of their
// ids ["<digits>",...] in the folders' order; it is absent while every folder is open, and an id
// whose folder is gone counts for nothing. Every change is one Batch, written together with the
// change it belongs to.
class SessionFolders
{
public:
    static constexpr const char *kFoldersKey = "folders";
    static constexpr const char *kAssignmentsKey = "session_folders";
    static constexpr const char *kCollapsedKey = "folders_collapsed";
    /// Longest folder name kept (longer ones are cut).
    static constexpr int kMaxNameLength = 200;

    struct Folder
    {
        QString id;
        QString name;
        bool operator==(const Folder &) const = default;
    };

    /// Both keys as read: folders in order and session id -> folder id.
    struct State
    {
        QList<Folder> folders;
        QMap<QString, QString> assignments;
        /// The folders shown closed, in the folders' order (only folders that exist).
        QStringList collapsed;

        qsizetype indexOf(const QString &folderId) const;
        qsizetype indexOfName(const QString &name) const;
        /// The folder `sessionId` is in ("" for none, also when its folder is gone).
        QString folderOf(const QString &sessionId) const;
        /// The name of the folder `sessionId` is in ("" for none).
        QString folderNameOf(const QString &sessionId) const;
        /// The sessions mapped to `folderId`, sorted by identifier.
        QStringList members(const QString &folderId) const;
    };

    /// What a deleted folder was, for its undo.
    struct Removed
    {
        Folder folder;
        int position = -1;
        QStringList members;
        bool collapsed = false;
    };

    static State read(PreferenceStore *store);
    /// Adds the folder list and the map, as `state` holds them, to `batch`.
    static void write(PreferenceStore::Batch &batch, const State &state);
    /// Adds the closed folders of `state` to `batch` (the key goes when none is closed).
    static void writeCollapsed(PreferenceStore::Batch &batch, const State &state);

    /// A name as it is kept: one line, trimmed, at most kMaxNameLength characters.
    static QString cleanName(const QString &name);
    /// A clock-like identifier for a new folder that `state` does not use yet.
    static QString freshId(const State &state, qint64 nowMs);

    /// Adds a folder at the end; nullopt when the name is blank or another folder has it.
    static std::optional<Folder> create(PreferenceStore *store, const QString &name, qint64 nowMs);
    /// Renames a folder; false when there is none, the name is blank or another folder has it.
    static bool rename(PreferenceStore *store, const QString &folderId, const QString &name);
    /// Deletes a folder; its conversations go out of it (none is deleted), and it leaves the
    /// closed ones. nullopt when unknown.
    static std::optional<Removed> remove(PreferenceStore *store, const QString &folderId);
    /// Undoes remove(): the folder comes back at its place with the members that are still in
    /// no folder, closed again if it was. When another folder took its name meanwhile, they join
    /// that one. False when nothing could be put back.
    static bool restore(PreferenceStore *store, const Removed &removed);
    /// Shows a folder closed or open in the drawer from now on; false for an unknown folder.
    static bool setCollapsed(PreferenceStore *store, const QString &folderId, bool collapsed);
    /// Puts a session into a folder ("" takes it out of its folder); false for an unknown folder.
    static bool assign(PreferenceStore *store, const QString &sessionId, const QString &folderId);
    /// Removes the mappings of `sessionIds` (erased for good) from `state` and, when any was
    /// there, adds the map to `batch`.
    static void forget(PreferenceStore::Batch &batch, State &state, const QStringList &sessionIds);
};
