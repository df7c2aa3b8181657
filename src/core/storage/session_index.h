#pragma once

#include "storage/preference_store.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the drawer shows of one stored session, kept so that listing never reads a document.
struct SessionIndexEntry
{
    QString title;
    /// ms since the epoch of the latest save; 0 when unknown (a store written by an older build).
    qint64 lastActivityMs = 0;
    int messageCount = 0;

    bool operator==(const SessionIndexEntry &) const = default;
};

// The session index of one preference store, under "sessions_index" (not "session_..." so that
// nothing scanning for session documents takes it for one): a compact JSON object
// {"<id>":{"title":..,"activity":ms,"messages":n},...}. It lives in memory beside the store and
// goes into the same Batch as the document it describes; its text is made by the store's writer,
// off the UI thread. Sessions listed in "all_sessions" without an entry (a store written by an
// older build) are filled in by rebuildMissing(), which parses their documents on a worker.
class SessionIndex : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kKey = "sessions_index";
    using Entries = QHash<QString, SessionIndexEntry>;
    using Clock = std::function<qint64()>;

    /// The index of `store`, read from it at first use; it lives as long as the store.
    static SessionIndex *of(PreferenceStore *store);

    /// The time saves stamp (ms since the epoch); tests replace it (an empty clock restores the
    /// system one).
    static void setClock(Clock clock);
    static qint64 now();

    const Entries &entries() const { return m_entries; }
    std::optional<SessionIndexEntry> entry(const QString &id) const;
    /// The identifiers of `ids` that have no entry.
    QStringList missing(const QStringList &ids) const;

    /// Sets `id`'s entry now and adds the index to `batch`.
    void put(PreferenceStore::Batch &batch, const QString &id, const SessionIndexEntry &entry);
    /// Removes `id`'s entry now and adds the index to `batch`.
    void drop(PreferenceStore::Batch &batch, const QString &id);

    /// Fills in the listed sessions without an entry from their documents, parsed on a worker;
    /// rebuilt() follows. Nothing happens while a rebuild runs or when nothing is missing.
    void rebuildMissing();
    bool isRebuilding() const { return m_rebuilding; }

    static std::string toJson(const Entries &entries);
    /// Entries of an index text; an unreadable text gives none (everything is rebuilt).
    static Entries fromJson(const QString &text);
    /// The entry a stored document gives (title "New Chat" and no messages when unreadable).
    static SessionIndexEntry entryFromDocument(const std::optional<QString> &document);

Q_SIGNALS:
    /// Entries were added by rebuildMissing().
    void rebuilt();

private:
    explicit SessionIndex(PreferenceStore *store);
    void addTo(PreferenceStore::Batch &batch) const;

    PreferenceStore *m_store;
    Entries m_entries;
    bool m_rebuilding = false;
};
