#include "preference_store.h"

#include "base/logging.h"
#include "storage/json_text_scan.h"
#include "storage/lazy_string.h"
#include "storage/store_file.h"
#include "storage/stored_text.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <nlohmann/json.hpp>

#include <QCoroSignal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {
using Json = nlohmann::ordered_json;

// One stored value: plain JSON, a string made on demand, or a string left in the file. Never
// changed once stored, so the writer thread can read it while the UI thread goes on.
struct Entry
{
    Json json;
    std::shared_ptr<const LazyString> lazy;
    std::shared_ptr<const FileRegion> region;
};
using EntryPtr = std::shared_ptr<const Entry>;
using Entries = QMap<QString, EntryPtr>; // keys without the prefix

// A string value this long (its literal, in bytes) or longer stays in the file and is read from
// it when needed: session documents and pictures. Shorter ones are kept in memory.
constexpr size_t kInFileBytes = 4096;

// A large value the writer just wrote, and where: once the file is in place, the entry is read
// from there instead of being held in memory.
struct WrittenRegion
{
    QString key;
    EntryPtr entry;
    quint64 offset = 0;
    quint64 length = 0;
    std::uint64_t hash = 0;
};

std::string dumpCompact(const Json &value)
{
    // Strings come from QString and are valid UTF-8; "replace" keeps the writer from throwing on
    // anything odd read back from an old file.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The rename that replaced the file is durable only once its folder is synced too.
void syncFolder(const QString &folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::fsync(fd) != 0)
        qCWarning(lcStorage) << "Syncing the data folder failed, errno" << errno;
    ::close(fd);
#else
    Q_UNUSED(folder);
#endif
}

struct WriteOutcome
{
    QString error; // empty: written
    int code = 0;  // the system's error number behind `error`, 0 when not known
    bool stale = false; // a value left in the file was changed by another program: nothing written
    quint64 size = 0;   // bytes written
    std::vector<WrittenRegion> regions;
};

WriteOutcome failedWith(const QString &error, int code)
{
    WriteOutcome outcome;
    outcome.error = error;
    outcome.code = code;
    return outcome;
}

// The error number of the step that just failed. A write that ran out of space may surface
// only as Qt's ResourceError once errno has moved on.
int failureCode(int savedErrno, QFileDevice::FileError error)
{
    if (savedErrno != 0)
        return savedErrno;
    return error == QFileDevice::ResourceError ? ENOSPC : 0;
}

QString errorText(const QString &qtText, int code)
{
    // Qt falls back to "Unknown error" when it has no text; the error number still has one.
    if (code != 0 && (qtText.isEmpty() || qtText == QLatin1String("Unknown error")))
        return QString::fromLocal8Bit(std::strerror(code));
    return qtText;
}

// Replaces the file atomically: QSaveFile writes a temporary file beside it and renames it over
// the old one only when every byte has been written and synced. The text goes out piece by
// piece and is never held whole: values left in the file are copied from the version they were
// read from (checked against its hash on the way), the rest comes from memory.
WriteOutcome writeAtomically(const QString &path, const Entries &entries, const Json &foreign)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        const int code = failureCode(errno, file.error());
        return failedWith(errorText(file.errorString(), code), code);
    }
    WriteOutcome outcome;
    // Small pieces gather in a buffer; large ones (documents) go to the file as they are.
    constexpr size_t kBufferBytes = 256 * 1024;
    std::string buffer;
    buffer.reserve(kBufferBytes);
    bool ok = true;
    int savedErrno = 0;
    auto writeOut = [&](std::string_view bytes) {
        if (!ok)
            return;
        errno = 0;
        ok = file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
        if (!ok)
            savedErrno = errno;
    };
    auto out = [&](std::string_view piece) {
        outcome.size += piece.size();
        if (buffer.size() + piece.size() > kBufferBytes) {
            writeOut(buffer);
            buffer.clear();
        }
        if (piece.size() >= kBufferBytes)
            writeOut(piece);
        else
            buffer += piece;
    };
    // A value left in the file, copied from its version in chunks: false when that version has
    // changed since it was read.
    std::string chunk;
    auto copyRegion = [&](const FileRegion &region) {
        if (!region.file->unchanged())
            return false;
        RegionHash hash;
        for (quint64 done = 0; done < region.length && ok;) {
            const size_t n = size_t(std::min<quint64>(region.length - done, 1024 * 1024));
            if (!region.file->read(region.offset + done, &chunk, n)) {
                region.file->markChanged(); // shorter than it was
                return false;
            }
            hash.add(chunk);
            out(chunk);
            done += n;
        }
        if (ok && hash.value() != region.hash) {
            region.file->markChanged();
            return false;
        }
        return true; // a failed write is reported as such below
    };
    bool first = true;
    auto member = [&](const std::string &name) {
        if (!first)
            out(",");
        first = false;
        out(dumpCompact(Json(name)));
        out(":");
    };
    out("{");
    for (auto it = foreign.begin(); it != foreign.end() && ok; ++it) {
        member(it.key());
        out(dumpCompact(it.value()));
    }
    const std::string prefix = PreferenceStore::kKeyPrefix;
    for (auto it = entries.cbegin(); it != entries.cend() && ok; ++it) {
        const Entry &e = *it.value();
        member(prefix + it.key().toStdString());
        const quint64 offset = outcome.size;
        if (e.region) {
            if (!copyRegion(*e.region)) {
                file.cancelWriting();
                outcome.stale = true;
                return outcome;
            }
            outcome.regions.push_back({ it.key(), it.value(), offset, e.region->length, e.region->hash });
            continue;
        }
        std::string dumped;
        const std::string_view literal = e.lazy ? e.lazy->jsonLiteral()
                                                : std::string_view(dumped = dumpCompact(e.json));
        out(literal);
        if (literal.size() >= kInFileBytes && (e.lazy || e.json.is_string()))
            outcome.regions.push_back({ it.key(), it.value(), offset, literal.size(), RegionHash::of(literal) });
    }
    out("}");
    writeOut(buffer);
    if (!ok) {
        const int code = failureCode(savedErrno, file.error());
        const QString error = errorText(file.errorString(), code);
        file.cancelWriting();
        return failedWith(error, code);
    }
    errno = 0;
    if (!file.commit()) {
        const int code = failureCode(errno, file.error());
        return failedWith(errorText(file.errorString(), code), code);
    }
    syncFolder(QFileInfo(path).absolutePath());
    return outcome;
}

// A writer killed mid-write leaves its temporary file: the file's name, a dot and the six random
// letters QSaveFile adds (digits too, to be safe). Set-aside ".corrupt-..." files and anything
// else are kept.
void removeStrayTemporaryFiles(const QString &path)
{
    const QFileInfo store(path);
    const QRegularExpression strayName(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(store.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    const QFileInfoList candidates = QDir(store.absolutePath())
                                         .entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &info : candidates) {
        if (!strayName.match(info.fileName()).hasMatch())
            continue;
        if (QFile::remove(info.absoluteFilePath()))
            qCDebug(lcStorage).noquote() << "Removed a stray temporary file:" << info.fileName();
        else
            qCWarning(lcStorage).noquote() << "Could not remove a stray temporary file:" << info.fileName();
    }
}
} // namespace

struct PreferenceStore::Batch::Change
{
    QString key;
    EntryPtr entry; // null: remove the key
};

class PreferenceStore::Private
{
public:
    PreferenceStore *q = nullptr;
    QString path;
    std::once_flag loadOnce;
    std::thread loader; // loadInBackground()
    std::atomic<bool> isLoaded { false };
    std::atomic<int> blockingReads { 0 };
    // Test seam: the background read waits while `holdLoad` (holdBackgroundLoad()).
    bool holdLoad = false;
    std::condition_variable loadReleased;
    bool diskDisabled = false; // the unreadable file could not be moved aside: never overwrite it
    QString setAside;
    QString loadProblem;
    // Members without our prefix, written back as they were. Shared and never changed in place:
    // replaceContents() swaps it under `mutex` while the writer may be serialising the old one.
    std::shared_ptr<const Json> foreign = std::make_shared<const Json>(Json::object());

    // Written only on the UI thread, under `mutex`; the writer copies it under `mutex`.
    Entries entries;

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable written;
    quint64 requested = 0; // generation of the newest state
    quint64 finished = 0;  // generation of the latest write attempt
    bool stopping = false;
    bool flushWanted = false; // cuts a retry's pause short
    bool failing = false;     // the latest attempt failed; retries are due
    bool waitingForWrite = false; // applyWithNextWrite() changed memory since the last request
    bool staleFile = false;       // the latest write found the file changed by another program
    WriteFault fault;             // test seam, see setWriteFault()
    std::chrono::milliseconds firstRetryDelay { 1000 };
    std::chrono::milliseconds longestRetryDelay { 30000 };
    QString lastError;
    int lastErrorCode = 0;
    std::thread worker;

    /// For every reader of a value: the file's values, read now unless the background read has.
    void load()
    {
        if (isLoaded.load(std::memory_order_acquire))
            return;
        ++blockingReads;
        releaseHold();
        loadNow();
    }
    void loadNow()
    {
        std::call_once(loadOnce, [this] {
            loadFile();
            isLoaded.store(true, std::memory_order_release);
            // Said on the store's thread, never from inside the read that got here.
            QMetaObject::invokeMethod(q, [q = q] { Q_EMIT q->loaded(); }, Qt::QueuedConnection);
        });
    }
    void releaseHold()
    {
        std::lock_guard lock(mutex);
        holdLoad = false;
        loadReleased.notify_all();
    }
    void loadFile();
    enum class ReadResult { Read, Missing, Unopenable, NotAnObject };
    ReadResult readFile(Entries *found, Json *rest, QString *why);
    std::optional<std::string> stringAt(const QString &key);
    bool reloadChangedFile();
    bool takeStaleFile()
    {
        std::lock_guard lock(mutex);
        return std::exchange(staleFile, false);
    }
    void takeWrittenRegions(const std::shared_ptr<const StoreFile> &file, std::vector<WrittenRegion> regions);
    static void split(Json doc, Entries *into, std::shared_ptr<const Json> *others);
    void setAsideUnreadable(const QString &why);
    void put(const QString &key, EntryPtr entry);
    void apply(std::vector<Batch::Change> changes, bool write = true);
    void requestWrite();
    void run();
};

void PreferenceStore::Private::loadFile()
{
    removeStrayTemporaryFiles(path);
    Entries found;
    Json rest = Json::object();
    QString why;
    switch (readFile(&found, &rest, &why)) {
    case ReadResult::Missing:
        return; // a missing file is an empty store
    case ReadResult::Unopenable:
        setAsideUnreadable(why);
        return;
    case ReadResult::NotAnObject:
        setAsideUnreadable(QStringLiteral("not a JSON object"));
        return;
    case ReadResult::Read:
        break;
    }
    std::lock_guard lock(mutex);
    entries = std::move(found);
    foreign = std::make_shared<const Json>(std::move(rest));
}

namespace {
// The file's bytes for one pass of the scanner, mapped rather than read: the kernel pages them in
// as the scanner goes and forgets() gives back what it has passed, so a store of many megabytes
// never sits in memory whole. A read into a buffer when mapping is not possible.
class ScannedBytes
{
public:
    ScannedBytes(const QString &path, qint64 size)
    {
#ifdef Q_OS_UNIX
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && size > 0) {
            void *map = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (map != MAP_FAILED) {
                m_map = static_cast<const char *>(map);
                m_bytes = std::string_view(m_map, size_t(size));
            }
        }
        if (fd >= 0)
            ::close(fd);
        if (m_map || size == 0)
            return;
#endif
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        m_buffer.resize(size_t(std::max<qint64>(size, 0)));
        if (file.read(m_buffer.data(), qint64(m_buffer.size())) != qint64(m_buffer.size()))
            return;
        m_bytes = m_buffer;
    }
    ~ScannedBytes()
    {
#ifdef Q_OS_UNIX
        if (m_map)
            ::munmap(const_cast<char *>(m_map), m_bytes.size());
#endif
    }
    ScannedBytes(const ScannedBytes &) = delete;
    ScannedBytes &operator=(const ScannedBytes &) = delete;

    std::optional<std::string_view> bytes(qint64 expected) const
    {
        if (m_bytes.size() != size_t(std::max<qint64>(expected, 0)))
            return std::nullopt;
        return m_bytes;
    }
    /// The scanner is past `end`: its pages need not stay in memory.
    void forget(size_t end)
    {
#ifdef Q_OS_UNIX
        constexpr size_t kStep = 1024 * 1024;
        static const size_t page = size_t(::sysconf(_SC_PAGESIZE));
        const size_t upTo = end / page * page;
        if (!m_map || upTo < m_forgotten + kStep)
            return;
        ::madvise(const_cast<char *>(m_map) + m_forgotten, upTo - m_forgotten, MADV_DONTNEED);
        m_forgotten = upTo;
#else
        Q_UNUSED(end);
#endif
    }

private:
    const char *m_map = nullptr;
    std::string m_buffer;
    std::string_view m_bytes;
    size_t m_forgotten = 0;
};
} // namespace

// Strings of ours from kInFileBytes on stay in the file and are read from it when needed (session
// documents and pictures are most of it); shorter ones are kept as their literals, decoded when
// read; other values are parsed now.
PreferenceStore::Private::ReadResult PreferenceStore::Private::readFile(Entries *found, Json *rest, QString *why)
{
    if (!QFileInfo::exists(path))
        return ReadResult::Missing;
    {
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly)) {
            *why = probe.errorString();
            return ReadResult::Unopenable;
        }
    }
    const std::shared_ptr<const StoreFile> source = StoreFile::open(path);
    if (!source) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return ReadResult::Unopenable;
    }
    ScannedBytes scanned(path, source->size());
    const std::optional<std::string_view> bytes = scanned.bytes(source->size());
    if (!bytes) {
        *why = QStringLiteral("the file changed while it was read");
        return ReadResult::Unopenable;
    }
    const std::string_view prefix = kKeyPrefix;
    // The short literals, one after another in one block the values share.
    std::string shortLiterals;
    struct ShortValue
    {
        QString key;
        size_t offset;
        size_t length;
    };
    std::vector<ShortValue> shortValues;
    const bool scannedWhole = JsonTextScan::forEachMember(
        *bytes, [&](const JsonTextScan::Member &m, size_t scannedTo) {
            const Json key = Json::parse(m.keyLiteral.begin(), m.keyLiteral.end(), nullptr, false);
            if (!key.is_string())
                return false;
            const std::string &name = key.get_ref<const std::string &>();
            const bool ours = std::string_view(name).substr(0, prefix.size()) == prefix;
            if (ours && m.isCanonicalString && m.valueText.size() >= kInFileBytes) {
                auto region = std::make_shared<FileRegion>();
                region->file = source;
                region->offset = quint64(m.valueText.data() - bytes->data());
                region->length = m.valueText.size();
                region->hash = RegionHash::of(m.valueText);
                found->insert(QString::fromStdString(name.substr(prefix.size())),
                              std::make_shared<const Entry>(Entry { Json(), nullptr, std::move(region) }));
            } else if (ours && m.isCanonicalString) {
                shortValues.push_back({ QString::fromStdString(name.substr(prefix.size())),
                                        shortLiterals.size(), m.valueText.size() });
                shortLiterals += m.valueText;
            } else {
                Json value = Json::parse(m.valueText.begin(), m.valueText.end(), nullptr, false);
                if (value.is_discarded())
                    return false;
                if (ours)
                    found->insert(QString::fromStdString(name.substr(prefix.size())),
                                  std::make_shared<const Entry>(Entry { std::move(value), nullptr, nullptr }));
                else
                    (*rest)[name] = std::move(value);
            }
            scanned.forget(scannedTo);
            return true;
        });
    if (!scannedWhole)
        return ReadResult::NotAnObject;
    const auto block = std::make_shared<const std::string>(std::move(shortLiterals));
    for (const ShortValue &v : shortValues) {
        found->insert(v.key, std::make_shared<const Entry>(Entry {
                                 Json(), std::make_shared<const LazyString>(
                                             block, std::string_view(block->data() + v.offset, v.length)),
                                 nullptr }));
    }
    return ReadResult::Read;
}

// A string value of ours, read from the file when it was left there; a value whose file another
// program has changed since is read again from the file as it is now.
std::optional<std::string> PreferenceStore::Private::stringAt(const QString &key)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto it = entries.constFind(key);
        if (it == entries.cend())
            return std::nullopt;
        const Entry &e = *it.value();
        if (e.lazy)
            return e.lazy->text();
        if (!e.region)
            return e.json.is_string() ? std::optional(e.json.get_ref<const std::string &>()) : std::nullopt;
        if (std::optional<std::string> text = e.region->text())
            return text;
        qCWarning(lcStorage) << "The preference file was changed by another program; reading it again";
        if (!reloadChangedFile())
            return std::nullopt;
    }
    return std::nullopt;
}

// Another program changed the file in place: values still left in the version we read cannot be
// read any more. They are taken from the file as it is now (dropped when it lacks them), with the
// keys it adds and its foreign members; values set in this run (in memory) are kept, and the
// result is written. False when the file cannot be read now; nothing changes then.
bool PreferenceStore::Private::reloadChangedFile()
{
    Entries fresh;
    Json rest = Json::object();
    QString why;
    if (readFile(&fresh, &rest, &why) != ReadResult::Read) {
        qCWarning(lcStorage).noquote() << "The changed preference file cannot be read:" << why;
        return false;
    }
    {
        std::lock_guard lock(mutex);
        QHash<const StoreFile *, bool> stale;
        Entries merged = fresh;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            const FileRegion *region = it.value()->region.get();
            if (region) {
                auto known = stale.constFind(region->file.get());
                if (known == stale.cend())
                    known = stale.insert(region->file.get(), !region->file->unchanged());
                if (*known)
                    continue; // the file's value, or none
            }
            merged.insert(it.key(), it.value());
        }
        entries = std::move(merged);
        foreign = std::make_shared<const Json>(std::move(rest));
    }
    requestWrite();
    return true;
}

// On the UI thread, after a write: the large values it wrote are read from the new file from now
// on, unless they changed meanwhile. Values made in memory are let go; the previous version of
// the file is closed once nothing reads from it.
void PreferenceStore::Private::takeWrittenRegions(const std::shared_ptr<const StoreFile> &file,
                                                  std::vector<WrittenRegion> regions)
{
    std::lock_guard lock(mutex);
    for (WrittenRegion &w : regions) {
        const auto it = entries.find(w.key);
        if (it == entries.end() || it.value() != w.entry)
            continue;
        auto region = std::make_shared<FileRegion>();
        region->file = file;
        region->offset = w.offset;
        region->length = w.length;
        region->hash = w.hash;
        it.value() = std::make_shared<const Entry>(Entry { Json(), nullptr, std::move(region) });
    }
}

void PreferenceStore::Private::split(Json doc, Entries *into, std::shared_ptr<const Json> *others)
{
    const std::string prefix = kKeyPrefix;
    Json rest = Json::object();
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (it.key().rfind(prefix, 0) == 0) {
            into->insert(QString::fromStdString(it.key().substr(prefix.size())),
                         std::make_shared<const Entry>(Entry { std::move(it.value()), nullptr, nullptr }));
        } else {
            rest[it.key()] = std::move(it.value());
        }
    }
    *others = std::make_shared<const Json>(std::move(rest));
}

void PreferenceStore::Private::setAsideUnreadable(const QString &why)
{
    const QString base = path + QStringLiteral(".corrupt-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 0; n < 1000; ++n) {
        const QString target = n == 0 ? base : base + QLatin1Char('-') + QString::number(n);
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        if (QFile::rename(path, target)) {
            setAside = target;
            loadProblem = QCoreApplication::translate(
                              "PreferenceStore", "Quillmate could not read its saved data (%1) and "
                                                 "started with none. The unreadable file was kept as %2.")
                              .arg(why, target);
            return;
        }
        break;
    }
    diskDisabled = true;
    loadProblem = QCoreApplication::translate(
                      "PreferenceStore", "Quillmate could not read its saved data (%1) in %2. The file "
                                         "was left untouched, and nothing will be saved in this run.")
                      .arg(why, path);
}

void PreferenceStore::Private::put(const QString &key, EntryPtr entry)
{
    std::vector<Batch::Change> changes;
    changes.push_back(Batch::Change { key, std::move(entry) });
    apply(std::move(changes));
}

void PreferenceStore::Private::apply(std::vector<Batch::Change> changes, bool write)
{
    load();
    {
        // One lock for the whole batch: the writer's snapshot holds all of it or none.
        std::lock_guard lock(mutex);
        for (Batch::Change &change : changes) {
            if (change.entry)
                entries.insert(change.key, std::move(change.entry));
            else
                entries.remove(change.key);
        }
        if (!write) {
            waitingForWrite = true;
            return;
        }
    }
    requestWrite();
}

void PreferenceStore::Private::requestWrite()
{
    if (diskDisabled)
        return;
    std::lock_guard lock(mutex);
    // The snapshot the writer takes holds whatever waited for a write.
    waitingForWrite = false;
    ++requested;
    if (!worker.joinable())
        worker = std::thread([this] { run(); });
    wake.notify_one();
}

void PreferenceStore::Private::run()
{
    std::unique_lock lock(mutex);
    std::chrono::milliseconds delay = firstRetryDelay;
    for (;;) {
        if (failing) {
            // Retry after a pause, whether or not anything changed: the memory holds what the disk
            // lacks. Writes made meanwhile join the retry.
            wake.wait_for(lock, delay, [this] { return stopping || flushWanted; });
            delay = std::min(delay * 2, longestRetryDelay);
        } else {
            wake.wait(lock, [this] { return stopping || requested > finished; });
            if (requested == finished)
                return; // stopping with nothing pending
            delay = firstRetryDelay;
        }
        flushWanted = false;
        // Copying the map is cheap (shared); the UI thread's next write makes its own copy.
        const Entries snapshot = entries;
        const std::shared_ptr<const Json> others = foreign;
        const quint64 generation = requested;
        const WriteFault faultNow = fault;
        lock.unlock();
        WriteOutcome outcome;
        if (const int injected = faultNow ? faultNow() : 0; injected != 0)
            outcome = failedWith(QString::fromLocal8Bit(std::strerror(injected)), injected);
        else
            outcome = writeAtomically(path, snapshot, *others);
        const QString &error = outcome.error;
        if (outcome.stale) {
            // Nothing was written: the file stays as the other program left it. The UI thread
            // reads it again (at once when it is flushing) and asks for a write of what it then
            // holds.
            QMetaObject::invokeMethod(
                q,
                [this] {
                    if (takeStaleFile())
                        reloadChangedFile();
                },
                Qt::QueuedConnection);
        } else if (error.isEmpty() && !outcome.regions.empty()) {
            if (std::shared_ptr<const StoreFile> written = StoreFile::open(path, qint64(outcome.size))) {
                QMetaObject::invokeMethod(
                    q, [this, written, regions = std::move(outcome.regions)]() mutable {
                        takeWrittenRegions(written, std::move(regions));
                    },
                    Qt::QueuedConnection);
            }
        }
        lock.lock();
        staleFile = staleFile || outcome.stale;
        finished = generation;
        lastError = error;
        lastErrorCode = outcome.code;
        const bool streakStarts = !error.isEmpty() && !failing;
        const bool recovered = error.isEmpty() && failing;
        failing = !error.isEmpty();
        written.notify_all();
        if (streakStarts) {
            qCWarning(lcStorage).noquote() << "Writing the preference file failed:" << error;
            QMetaObject::invokeMethod(
                q, [q = q, error, code = outcome.code] { Q_EMIT q->writeFailed(error, code); },
                Qt::QueuedConnection);
        }
        if (recovered) {
            qCInfo(lcStorage) << "Writing the preference file works again";
            QMetaObject::invokeMethod(
                q, [q = q] { Q_EMIT q->writeRecovered(); }, Qt::QueuedConnection);
        }
        if (stopping && failing)
            return; // the last try on the way out failed: nothing more can be done
    }
}

namespace {
PreferenceStore *&slot()
{
    static PreferenceStore *store = nullptr;
    return store;
}
} // namespace

PreferenceStore *PreferenceStore::instance()
{
    if (!slot()) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        slot() = new PreferenceStore(dir + QLatin1Char('/') + QLatin1String(kFileName));
    }
    return slot();
}

void PreferenceStore::setInstance(PreferenceStore *store)
{
    slot() = store;
}

PreferenceStore::PreferenceStore(QString filePath, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->q = this;
    d->path = std::move(filePath);
}

PreferenceStore::~PreferenceStore()
{
    d->releaseHold();
    if (d->loader.joinable())
        d->loader.join();
    flush();
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
        d->wake.notify_one();
    }
    if (d->worker.joinable())
        d->worker.join();
}

QString PreferenceStore::filePath() const
{
    return d->path;
}

void PreferenceStore::ensureLoaded()
{
    d->load();
}

void PreferenceStore::loadInBackground()
{
    if (d->loader.joinable() || d->isLoaded)
        return;
    d->loader = std::thread([d = d.get()] {
        {
            std::unique_lock lock(d->mutex);
            d->loadReleased.wait(lock, [d] { return !d->holdLoad; });
        }
        d->loadNow();
    });
}

bool PreferenceStore::isLoaded() const
{
    return d->isLoaded.load(std::memory_order_acquire);
}

bool PreferenceStore::isLoadingInBackground() const
{
    return d->loader.joinable() && !isLoaded();
}

QCoro::Task<> PreferenceStore::whenLoaded()
{
    if (isLoaded())
        co_return;
    if (!isLoadingInBackground()) {
        ensureLoaded();
        co_return;
    }
    // loaded() is queued to this thread, so it cannot pass between the check and the wait.
    co_await qCoro(this, &PreferenceStore::loaded);
}

void PreferenceStore::holdBackgroundLoad()
{
    std::lock_guard lock(d->mutex);
    d->holdLoad = true;
}

void PreferenceStore::releaseBackgroundLoad()
{
    d->releaseHold();
}

int PreferenceStore::blockingReads() const
{
    return d->blockingReads.load();
}

namespace {
const Entry *find(const Entries &entries, const QString &key)
{
    const auto it = entries.constFind(key);
    return it == entries.cend() ? nullptr : it.value().get();
}
} // namespace

std::optional<QString> PreferenceStore::getString(const QString &key)
{
    d->load();
    const Entry *e = find(d->entries, key);
    if (!e)
        return std::nullopt;
    if (e->lazy)
        return QString::fromStdString(e->lazy->text());
    if (e->region) {
        const std::optional<std::string> text = d->stringAt(key);
        return text ? std::optional(QString::fromStdString(*text)) : std::nullopt;
    }
    if (!e->json.is_string())
        return std::nullopt;
    return QString::fromStdString(e->json.get_ref<const std::string &>());
}

std::optional<StoredText> PreferenceStore::getStoredText(const QString &key)
{
    d->load();
    const auto it = d->entries.constFind(key);
    if (it == d->entries.cend())
        return std::nullopt;
    const EntryPtr &entry = it.value();
    if (entry->lazy)
        return StoredText(entry->lazy);
    if (entry->region)
        return StoredText(entry->region);
    if (!entry->json.is_string())
        return std::nullopt;
    return StoredText(entry, &entry->json.get_ref<const std::string &>());
}

std::optional<QStringList> PreferenceStore::getStringList(const QString &key)
{
    d->load();
    const Entry *e = find(d->entries, key);
    if (!e || e->lazy || e->region || !e->json.is_array())
        return std::nullopt;
    QStringList out;
    out.reserve(qsizetype(e->json.size()));
    for (const auto &v : e->json) {
        if (v.is_string())
            out.append(QString::fromStdString(v.get_ref<const std::string &>()));
    }
    return out;
}

std::optional<qint64> PreferenceStore::getInt(const QString &key)
{
    d->load();
    const Entry *e = find(d->entries, key);
    if (!e || e->lazy || e->region || !e->json.is_number_integer())
        return std::nullopt;
    return e->json.get<qint64>();
}

std::optional<bool> PreferenceStore::getBool(const QString &key)
{
    d->load();
    const Entry *e = find(d->entries, key);
    if (!e || e->lazy || e->region || !e->json.is_boolean())
        return std::nullopt;
    return e->json.get<bool>();
}

bool PreferenceStore::containsKey(const QString &key)
{
    d->load();
    return d->entries.contains(key);
}

bool PreferenceStore::stringListContains(const QString &key, const QString &value)
{
    d->load();
    const Entry *e = find(d->entries, key);
    if (!e || e->lazy || e->region || !e->json.is_array())
        return false;
    const std::string wanted = value.toStdString();
    for (const auto &v : e->json) {
        if (v.is_string() && v.get_ref<const std::string &>() == wanted)
            return true;
    }
    return false;
}

namespace {
EntryPtr stringEntry(const QString &value)
{
    return std::make_shared<const Entry>(Entry { Json(value.toStdString()), nullptr, nullptr });
}
EntryPtr lazyEntry(std::shared_ptr<const LazyString> value)
{
    return std::make_shared<const Entry>(Entry { Json(), std::move(value), nullptr });
}
EntryPtr listEntry(const QStringList &value)
{
    Json list = Json::array();
    for (const QString &s : value)
        list.push_back(s.toStdString());
    return std::make_shared<const Entry>(Entry { std::move(list), nullptr, nullptr });
}
template<typename T>
EntryPtr scalarEntry(T value)
{
    return std::make_shared<const Entry>(Entry { Json(value), nullptr, nullptr });
}
} // namespace

void PreferenceStore::setString(const QString &key, const QString &value)
{
    d->put(key, stringEntry(value));
}

void PreferenceStore::setLazyString(const QString &key, std::shared_ptr<const LazyString> value)
{
    d->put(key, lazyEntry(std::move(value)));
}

void PreferenceStore::setStringList(const QString &key, const QStringList &value)
{
    d->put(key, listEntry(value));
}

void PreferenceStore::setInt(const QString &key, qint64 value)
{
    d->put(key, scalarEntry(value));
}

void PreferenceStore::setBool(const QString &key, bool value)
{
    d->put(key, scalarEntry(value));
}

void PreferenceStore::remove(const QString &key)
{
    d->put(key, nullptr);
}

PreferenceStore::Batch::Batch() = default;
PreferenceStore::Batch::~Batch() = default;
PreferenceStore::Batch::Batch(Batch &&) noexcept = default;
PreferenceStore::Batch &PreferenceStore::Batch::operator=(Batch &&) noexcept = default;

PreferenceStore::Batch &PreferenceStore::Batch::setString(const QString &key, const QString &value)
{
    m_changes.push_back(Change { key, stringEntry(value) });
    return *this;
}

PreferenceStore::Batch &PreferenceStore::Batch::setLazyString(const QString &key,
                                                              std::shared_ptr<const LazyString> value)
{
    m_changes.push_back(Change { key, lazyEntry(std::move(value)) });
    return *this;
}

PreferenceStore::Batch &PreferenceStore::Batch::setStringList(const QString &key, const QStringList &value)
{
    m_changes.push_back(Change { key, listEntry(value) });
    return *this;
}

PreferenceStore::Batch &PreferenceStore::Batch::setInt(const QString &key, qint64 value)
{
    m_changes.push_back(Change { key, scalarEntry(value) });
    return *this;
}

PreferenceStore::Batch &PreferenceStore::Batch::setBool(const QString &key, bool value)
{
    m_changes.push_back(Change { key, scalarEntry(value) });
    return *this;
}

PreferenceStore::Batch &PreferenceStore::Batch::remove(const QString &key)
{
    m_changes.push_back(Change { key, nullptr });
    return *this;
}

void PreferenceStore::apply(Batch batch)
{
    d->apply(std::move(batch.m_changes));
}

void PreferenceStore::applyWithNextWrite(Batch batch)
{
    d->apply(std::move(batch.m_changes), false);
}

bool PreferenceStore::hasChangesWaitingForWrite() const
{
    std::lock_guard lock(d->mutex);
    return d->waitingForWrite;
}

bool PreferenceStore::replaceContents(const QByteArray &json, QString *error)
{
    Json doc = Json::parse(json.constData(), json.constData() + json.size(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        if (error)
            *error = tr("The file is not a saved-data file of Quillmate.");
        return false;
    }
    d->load();
    if (d->diskDisabled) {
        if (error)
            *error = d->loadProblem;
        return false;
    }
    Entries fresh;
    std::shared_ptr<const Json> others;
    Private::split(std::move(doc), &fresh, &others);
    {
        std::lock_guard lock(d->mutex);
        d->entries = std::move(fresh);
        d->foreign = std::move(others);
    }
    d->requestWrite();
    return true;
}

bool PreferenceStore::reloadChangedFile()
{
    d->load();
    if (d->diskDisabled)
        return false;
    return d->reloadChangedFile();
}

void PreferenceStore::flush()
{
    bool waiting = false;
    {
        std::lock_guard lock(d->mutex);
        waiting = d->waitingForWrite;
    }
    if (waiting)
        d->requestWrite();
    {
        std::unique_lock lock(d->mutex);
        const quint64 target = d->requested;
        if (d->finished < target) {
            d->flushWanted = true;
            d->wake.notify_one();
        }
        d->written.wait(lock, [&] { return d->finished >= target || !d->worker.joinable(); });
    }
    // A write that found the file changed by another program wrote nothing: read the file again
    // now and write what that gives, rather than leave it to the event loop (there may be none).
    if (QThread::currentThread() == thread() && d->takeStaleFile() && d->reloadChangedFile())
        flush();
}

void PreferenceStore::setRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest)
{
    std::lock_guard lock(d->mutex);
    d->firstRetryDelay = first;
    d->longestRetryDelay = std::max(first, longest);
}

QString PreferenceStore::setAsidePath() const
{
    return d->setAside;
}

QString PreferenceStore::loadProblem() const
{
    return d->loadProblem;
}

QString PreferenceStore::lastWriteError() const
{
    std::lock_guard lock(d->mutex);
    return d->lastError;
}

int PreferenceStore::lastWriteErrorCode() const
{
    std::lock_guard lock(d->mutex);
    return d->lastErrorCode;
}

QString PreferenceStore::folderPath() const
{
    return QFileInfo(d->path).absolutePath();
}

void PreferenceStore::setWriteFault(WriteFault fault)
{
    std::lock_guard lock(d->mutex);
    d->fault = std::move(fault);
}
