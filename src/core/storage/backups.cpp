#include "backups.h"

#include "base/logging.h"
#include "storage/preference_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <fstream>

namespace {
// The texts the user reads here, under the context their translations are kept in.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(Backups)
};

const QString kTimeFormat = QStringLiteral("yyyyMMdd-HHmmss-zzz");

const QRegularExpression &backupName()
{
    static const QRegularExpression re(QStringLiteral(
        R"(^shared_preferences-(\d{8}-\d{6}-\d{3})-([a-z][a-z-]{0,31})\.json$)"));
    return re;
}

// Counts the strings of the top-level "qm.pref.all_sessions" array as the parser streams by.
class SessionCounter : public nlohmann::json_sax<nlohmann::json>
{
public:
    int count = 0;
    bool found = false;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t &) override { return value(); }
    bool string(string_t &) override
    {
        if (m_inList && m_depth == 2)
            ++count;
        return value();
    }
    bool binary(binary_t &) override { return value(); }
    bool start_object(std::size_t) override
    {
        ++m_depth;
        return true;
    }
    bool end_object() override
    {
        --m_depth;
        return true;
    }
    bool start_array(std::size_t) override
    {
        ++m_depth;
        if (m_depth == 2 && m_key == PreferenceStore::kKeyPrefix + std::string("all_sessions")) {
            m_inList = true;
            found = true;
        }
        return true;
    }
    bool end_array() override
    {
        if (m_depth == 2)
            m_inList = false;
        --m_depth;
        return true;
    }
    bool key(string_t &k) override
    {
        if (m_depth == 1)
            m_key = k;
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        return false;
    }

private:
    bool value() { return true; }
    int m_depth = 0;
    bool m_inList = false;
    std::string m_key;
};
} // namespace

Backups::Backups(PreferenceStore *store) : m_store(store) { }

Backups Backups::current()
{
    return Backups(PreferenceStore::instance());
}

QString Backups::folder() const
{
    return QFileInfo(m_store->filePath()).absolutePath() + QStringLiteral("/backups");
}

Backups::Result Backups::snapshot(const QString &reason) const
{
    return copyNow(reason, true);
}

Backups::Result Backups::dailyIfDue(QDate today) const
{
    const QString day = today.toString(QStringLiteral("yyyyMMdd"));
    for (const Entry &entry : list()) {
        if (entry.kind == QLatin1String(kDaily) && entry.created.date().toString(QStringLiteral("yyyyMMdd")) == day)
            return {};
    }
    // The file as the last run left it: nothing of this run is worth waiting for.
    return copyNow(QString::fromLatin1(kDaily), false);
}

namespace {
// The name under which an earlier installation kept the API key in the preference file (the
// sign-in moves it to the keyring on the next read of the key).
constexpr const char *kPlaintextKeyName = "quillmate_api_key";

// Whether the file at `path` has a member for the plaintext key, read in pieces (the store may be
// tens of megabytes).
bool holdsPlaintextKey(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray needle = '"' + QByteArray(PreferenceStore::kKeyPrefix) + kPlaintextKeyName + '"';
    QByteArray carried;
    while (!file.atEnd()) {
        const QByteArray piece = carried + file.read(1 << 20);
        if (piece.contains(needle))
            return true;
        carried = piece.right(needle.size() - 1);
    }
    return false;
}
} // namespace

Backups::Result Backups::copyNow(const QString &kind, bool flushFirst) const
{
    // What is in memory reaches the file first, so the copy holds the state of this moment.
    if (flushFirst) {
        m_store->ensureLoaded();
        m_store->flush();
    }
    const QString source = m_store->filePath();
    if (!QFileInfo::exists(source))
        return {}; // nothing saved yet: nothing to lose
    if (!QDir().mkpath(folder()))
        return { {}, Texts::tr("The backups folder %1 cannot be made.").arg(folder()) };
    QString target;
    QDateTime now = QDateTime::currentDateTime();
    // Two copies in the same millisecond must not overwrite each other.
    for (int n = 0; n < 1000; ++n, now = now.addMSecs(1)) {
        target = folder() + QStringLiteral("/shared_preferences-") + now.toString(kTimeFormat)
            + QLatin1Char('-') + kind + QStringLiteral(".json");
        if (!QFileInfo::exists(target))
            break;
    }
    if (!QFile::copy(source, target)) {
        qCWarning(lcStorage).noquote() << "A backup copy could not be written to" << folder();
        return { {}, Texts::tr("A backup of the saved conversations could not be written in %1.").arg(folder()) };
    }
    // A copy never keeps the key in the clear: the one in the store goes to the keyring, a copy
    // in a backup would stay behind in plaintext for as long as the backup is kept.
    if (holdsPlaintextKey(target)) {
        PreferenceStore copy(target);
        copy.remove(QString::fromLatin1(kPlaintextKeyName));
        copy.flush();
    }
    qCDebug(lcStorage).noquote() << "Backup written:" << QFileInfo(target).fileName();
    prune(kind);
    return { target, {} };
}

void Backups::prune(const QString &kind) const
{
    // Dailies roll on their own; snapshots of every reason share one roll.
    const bool daily = kind == QLatin1String(kDaily);
    int kept = 0;
    for (const Entry &entry : list()) {
        if ((entry.kind == QLatin1String(kDaily)) != daily)
            continue;
        if (++kept > kKept && !QFile::remove(entry.path))
            qCWarning(lcStorage).noquote() << "An old backup could not be removed:" << QFileInfo(entry.path).fileName();
    }
}

QList<Backups::Entry> Backups::list() const
{
    QList<Entry> out;
    const QFileInfoList files = QDir(folder()).entryInfoList(QDir::Files, QDir::Name | QDir::Reversed);
    for (const QFileInfo &info : files) {
        const QRegularExpressionMatch m = backupName().match(info.fileName());
        if (!m.hasMatch())
            continue;
        const QDateTime created = QDateTime::fromString(m.captured(1), kTimeFormat);
        if (created.isValid())
            out.append({ info.absoluteFilePath(), created, m.captured(2) });
    }
    // The names sort by time already; the sort keeps that true for any name the folder holds.
    std::stable_sort(out.begin(), out.end(),
                     [](const Entry &a, const Entry &b) { return a.created > b.created; });
    return out;
}

Backups::Result Backups::restore(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return { {}, Texts::tr("The backup %1 cannot be read: %2").arg(path, file.errorString()) };
    const QByteArray bytes = file.readAll();
    // Checked before anything else happens: a broken copy must not cost the present state.
    const auto doc = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return { {}, Texts::tr("The backup %1 is not a saved-data file of Quillmate.").arg(QFileInfo(path).fileName()) };
    const Result before = snapshot(QStringLiteral("restore"));
    if (!before.ok())
        return before;
    QString error;
    if (!m_store->replaceContents(bytes, &error))
        return { {}, error };
    m_store->flush();
    if (!m_store->lastWriteError().isEmpty())
        return { {}, Texts::tr("The restored conversations could not be saved: %1").arg(m_store->lastWriteError()) };
    qCInfo(lcStorage).noquote() << "Restored the backup" << QFileInfo(path).fileName();
    return { path, {} };
}

std::optional<int> Backups::countConversations(const QString &path)
{
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    if (!in)
        return std::nullopt;
    SessionCounter counter;
    if (!nlohmann::json::sax_parse(in, &counter))
        return std::nullopt;
    return counter.count;
}
