#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class PreferenceStore;

// Copies of the preference file in a "backups" folder beside it: one a day ("daily"), and a
// snapshot before every action that removes or replaces conversations (clear, delete, import,
// restore). The newest kKept of each kind stay; older ones are removed as new ones come.
// A copy is named "shared_preferences-<yyyyMMdd-HHmmss-zzz>-<kind>.json".
class Backups
{
public:
    static constexpr int kKept = 7;
    static constexpr const char *kDaily = "daily";

    struct Entry
    {
        QString path;
        QDateTime created;
        QString kind; // "daily" or the reason of a snapshot ("clear", "import", ...)
    };
    /// Where a copy went ("" when there was nothing to copy yet), or why it failed.
    struct Result
    {
        QString path;
        QString error;
        bool ok() const { return error.isEmpty(); }
    };

    explicit Backups(PreferenceStore *store);
    /// The backups of the store of this run.
    static Backups current();

    QString folder() const;
    /// Flushes the store, then copies its file. `reason` is one lower-case word.
    Result snapshot(const QString &reason) const;
    /// A daily copy unless one was made on `today` already.
    Result dailyIfDue(QDate today = QDate::currentDate()) const;
    /// Every copy, newest first.
    QList<Entry> list() const;
    /// Snapshots the present state, then replaces the store's content with the copy at `path`.
    Result restore(const QString &path) const;

    /// How many sessions the preference file at `path` lists, read as a stream (the file is never
    /// held in memory whole); nullopt when it is not a readable preference file.
    static std::optional<int> countConversations(const QString &path);

private:
    Result copyNow(const QString &kind, bool flushFirst) const;
    void prune(const QString &kind) const;

    PreferenceStore *m_store = nullptr;
};
