#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LazyString;
class StoredText;

// The persistent key-value store of the program's data: one compact JSON object in
// "shared_preferences.json" in the application's data directory. Every key is written behind the
// prefix "qm.pref." and values are strings, lists of strings, integers or booleans.
//
// The file is read once, at first use. Its large strings (session documents, pictures) stay in the
// file: the store keeps where each one is and reads it from there when it is asked for (checked
// against the file's size, modification time and a hash of the value's bytes); the other values
// are held in memory, strings as their literals until they are read. Every value is written back
// as it was read. A write changes memory at once. The disk write happens on a worker thread: it takes a cheap snapshot of
// the entries (shared, immutable values), serialises the whole object and replaces the file
// atomically, so a crash or a full disk mid-write leaves the previous complete file. Writes that
// come while the worker is busy are coalesced into its next round; the newest state always
// reaches the disk. flush() waits for that. A file that cannot be read or parsed is moved aside
// under a new name and never overwritten; setAsidePath() tells the app so it can tell the user.
//
// Changes that belong together (a session document and the session list) go in one Batch: the
// writer never sees some of them without the others. A failed write is retried by itself with a
// growing pause (newer writes join the retry); writeFailed() and writeRecovered() mark a streak of
// failures. At first use, temporary files a killed writer left beside the file are removed.
//
// The version of the file a large value was read from stays open, so replacing the file (our own
// writes, or another program's) does not disturb reading it; after each write the values it
// wrote are read from the new version. When another program changes the file in place, the values
// left in it are read again from the file as it is then (reloadChangedFile()).
//
// A change that is not worth a write of its own (a counter bumped at start) can ride along with
// the next write instead (applyWithNextWrite()); flush() and the destructor write it at the end.
class PreferenceStore : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kFileName = "shared_preferences.json";
    static constexpr const char *kKeyPrefix = "qm.pref.";

    /// Changes applied to the store at once (apply()), in the order they were added.
    class Batch
    {
    public:
        Batch();
        ~Batch();
        Batch(Batch &&) noexcept;
        Batch &operator=(Batch &&) noexcept;

        Batch &setString(const QString &key, const QString &value);
        Batch &setLazyString(const QString &key, std::shared_ptr<const LazyString> value);
        Batch &setStringList(const QString &key, const QStringList &value);
        Batch &setInt(const QString &key, qint64 value);
        Batch &setBool(const QString &key, bool value);
        Batch &remove(const QString &key);

    private:
        friend class PreferenceStore;
        struct Change;
        std::vector<Change> m_changes;
    };

    /// The store of this run. Tests may install another (setInstance) before using services.
    static PreferenceStore *instance();
    static void setInstance(PreferenceStore *store);

    /// Opens (lazily) the file at `filePath`; the default instance uses the data directory.
    explicit PreferenceStore(QString filePath, QObject *parent = nullptr);
    /// Flushes, then stops the writer.
    ~PreferenceStore() override;

    QString filePath() const;

    /// Reads the file now if it has not been read yet (otherwise the first get/set does).
    void ensureLoaded();
    /// Starts reading the file on a worker thread (start-up, beside loading the window); the
    /// first get/set waits for it to end.
    void loadInBackground();
    /// True once the file has been read (or found missing or set aside). Never waits: a screen
    /// asks this to know whether a read would block until the background read has ended.
    bool isLoaded() const;
    /// True while the background read runs (started and not ended): a read of a value now would
    /// wait for it.
    bool isLoadingInBackground() const;
    /// Completes once the file has been read: at once when it has been; when the background read
    /// runs, once it has ended (loaded()), without blocking the thread; else after reading it now.
    QCoro::Task<> whenLoaded();

    /// Test seam: the background read waits before it opens the file until releaseLoad() is
    /// called or a read of a value needs the file (which then counts in blockingReads()).
    void holdBackgroundLoad();
    void releaseBackgroundLoad();
    /// How many reads of a value had to wait for, or do, the file's first read themselves
    /// because it had not ended yet.
    int blockingReads() const;

    std::optional<QString> getString(const QString &key);
    /// A string value as it is now, for reading later on another thread (search); nullopt when
    /// the key is absent or holds no string. Cheap: nothing is copied or made here.
    std::optional<StoredText> getStoredText(const QString &key);
    std::optional<QStringList> getStringList(const QString &key);
    std::optional<qint64> getInt(const QString &key);
    std::optional<bool> getBool(const QString &key);
    bool containsKey(const QString &key);
    /// True when the list of strings under `key` holds `value`. Nothing is copied: a save asks
    /// this of "all_sessions" on every append.
    bool stringListContains(const QString &key, const QString &value);

    void setString(const QString &key, const QString &value);
    /// A string whose text is made when first needed (by the disk writer, or a read of the key).
    void setLazyString(const QString &key, std::shared_ptr<const LazyString> value);
    void setStringList(const QString &key, const QStringList &value);
    void setInt(const QString &key, qint64 value);
    void setBool(const QString &key, bool value);
    void remove(const QString &key);
    /// Applies every change of `batch` under one lock and asks for one write.
    void apply(Batch batch);
    /// Applies `batch` to memory at once (reads see it) but asks for no write: it reaches the
    /// disk with the next write anyone asks for, or with flush() (quit). Lost if the program dies
    /// before either: only for values whose loss does no harm.
    void applyWithNextWrite(Batch batch);
    /// True while a change of applyWithNextWrite() waits for a write.
    bool hasChangesWaitingForWrite() const;

    /// Replaces every entry (and every foreign member) with those of `json`, a whole preference
    /// file's text, and asks for one write (restoring a backup). False with `error` filled when
    /// `json` is not a JSON object; nothing changes then.
    bool replaceContents(const QByteArray &json, QString *error = nullptr);

    /// Reads the file again after another program changed it in place: values left in the
    /// version read before are taken from it as it is now (dropped when it lacks them), with the
    /// keys and foreign members it adds; values set in this run are kept; the result is written.
    /// A read of such a value does this by itself, except a StoredText (readFailed()). False when
    /// the file cannot be read now; nothing changes then.
    bool reloadChangedFile();

    /// Blocks until everything written so far is on disk (or its write failed): exit, tests,
    /// benchmarks. A retry waiting out its pause is made at once.
    void flush();

    /// The pause after the first failed write, doubling up to `longest` (1 s and 30 s unless a
    /// test changes them).
    void setRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest);

    /// When the file could not be read or parsed at first use, it was moved aside to this path
    /// (empty otherwise).
    QString setAsidePath() const;
    /// A sentence for the user when the file could not be read at first use (empty otherwise).
    QString loadProblem() const;
    /// The error of the latest disk write ("" when it succeeded or none happened yet).
    QString lastWriteError() const;
    /// The system's error number behind lastWriteError() (ENOSPC, EROFS, EACCES, ...); 0 when the
    /// latest write succeeded or the cause is not known.
    int lastWriteErrorCode() const;
    /// The folder the file is written in.
    QString folderPath() const;

    /// Test seam in front of every disk write: called on the writer thread before the file is
    /// touched; a non-zero answer is taken as the error number of a write that failed (nothing
    /// is written then), 0 lets the write go ahead. Empty: no seam.
    using WriteFault = std::function<int()>;
    void setWriteFault(WriteFault fault);

Q_SIGNALS:
    /// The file has been read (isLoaded() is true now). Once, on the store's thread; also when a
    /// read of a value read it.
    void loaded();
    /// A background write failed (disk full, permissions); the previous file is intact and the
    /// store keeps retrying. Once per streak of failures, not on every retry. `errorCode` is the
    /// system's error number (0 when not known).
    void writeFailed(const QString &error, int errorCode);
    /// A write succeeded after writeFailed(): everything is on disk again.
    void writeRecovered();

private:
    class Private;
    std::unique_ptr<Private> d;
};
