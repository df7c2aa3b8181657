#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The persistent key-value store of the program's data: one compact JSON object in
// "shared_preferences.json" in the application's data directory. Every key is written behind the
// prefix "qm.pref." and values are strings, lists of strings, integers or booleans.
// Reads are served from memory; writes change memory at once and reach the disk from a worker
// thread (atomic replace, coalesced, flushed before exit).
class PreferenceStore : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kFileName = "shared_preferences.json";
    static constexpr const char *kKeyPrefix = "qm.pref.";

    /// The store of this run. Tests may install another (setInstance) before using services.
    static PreferenceStore *instance();
    static void setInstance(PreferenceStore *store);

    /// Opens (lazily) the file at `filePath`; the default instance uses the data directory.
    explicit PreferenceStore(QString filePath, QObject *parent = nullptr);
    ~PreferenceStore() override;

    QString filePath() const;

    std::optional<QString> getString(const QString &key);
    std::optional<QStringList> getStringList(const QString &key);
    std::optional<qint64> getInt(const QString &key);
    std::optional<bool> getBool(const QString &key);
    bool containsKey(const QString &key);

    void setString(const QString &key, const QString &value);
    void setStringList(const QString &key, const QStringList &value);
    void setInt(const QString &key, qint64 value);
    void setBool(const QString &key, bool value);
    void remove(const QString &key);

    /// Blocks until everything written so far is on disk (exit, tests, benchmarks).
    void flush();

    /// When the file could not be read or parsed at first use, it was moved aside to this path
    /// (empty otherwise); the app tells the user at start.
    QString setAsidePath() const;

Q_SIGNALS:
    /// A background write failed (disk full, permissions); the previous file is intact.
    void writeFailed(const QString &error);

private:
    class Private;
    Private *d;
};
