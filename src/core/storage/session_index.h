#pragma once

#include "storage/preference_store.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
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
    // What the writer serialises: an immutable base plus the changes made since, newest first.
    // A save adds one link instead of copying every entry, so it costs the same with 10 or
    // 10,000 sessions; the links are folded into a new base now and then.
    struct ChangeLink
    {
        QString id;
        std::optional<SessionIndexEntry> entry; // nullopt: dropped
        std::shared_ptr<const ChangeLink> older;
    };

    explicit SessionIndex(PreferenceStore *store);
    void addTo(PreferenceStore::Batch &batch) const;
    void record(const QString &id, std::optional<SessionIndexEntry> entry);
    static Entries applied(const Entries &base, const ChangeLink *newest);

    PreferenceStore *m_store;
    Entries m_entries;
    std::shared_ptr<const Entries> m_base;
    std::shared_ptr<const ChangeLink> m_changes;
    int m_changeCount = 0;
    bool m_rebuilding = false;
};
