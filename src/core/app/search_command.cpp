/*
 * Answers a search straight from the preference file, without going through the running program's
 * store. isRequested() scans the raw arguments, runFromCommandLine() loads the settings and passes
 * the query on, and the run() overloads settle the file path and do the work. There the file is
 * parsed as JSON, sourcesIn() turns it into search sources, and each hit becomes one line of
 * output. The parsed document is held by a shared pointer, which each source receives together
 * with a pointer into it.
 */
#include "search_command.h"

#include "search/conversation_search.h"
#include "settings/settings.h"
#include "storage/preference_store.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

namespace {
using Json = nlohmann::json;

void fail(std::FILE *err, const QString &message)
{
    std::fprintf(err, "quillmate: %s\n", message.toUtf8().constData());
}

// Tabs separate the fields and line breaks the records, so one inside a title would break the
// format: "a\tb" is printed as "a b".
QString oneLine(QString text)
{
    for (QChar &c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return text;
}

// The conversations in the file, newest first, as the running program would list them.
QList<SearchSource> sourcesIn(const std::shared_ptr<const Json> &file)
{
    const std::string prefix = PreferenceStore::kKeyPrefix;
    // Gives null for a missing key and for a value that is not a string. The pointer leads into
    // the parsed document and is valid only while that lives unchanged.
    const auto stringAt = [&](const std::string &key) -> const std::string * {
        const auto it = file->find(prefix + key);
        return it != file->end() && it->is_string() ? &it->get_ref<const std::string &>() : nullptr;
    };
    QList<SearchSource> out;
    const auto all = file->find(prefix + "all_sessions");
    if (all == file->end() || !all->is_array())
        return out;
    // The list is walked from its end to put the newest first: ["a", "b", "c"] yields c, b, a.
    for (auto it = all->rbegin(); it != all->rend(); ++it) {
        if (!it->is_string())
            continue;
        const std::string &id = it->get_ref<const std::string &>();
        const std::string *document = stringAt("session_" + id);
        // An id in the list without a stored document is skipped, so one incomplete entry does not
        // stop the search.
        if (!document)
            continue;
        SearchSource source { QString::fromStdString(id), StoredText(file, document), std::nullopt };
        if (const std::string *title = stringAt("custom_title_" + id))
            source.customTitle = QString::fromStdString(*title);
        out.append(std::move(source));
    }
    return out;
}
} // namespace

namespace SearchCommand {

bool isRequested(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        // After "--" the arguments are no longer options, so a later "--search" does not count.
        if (arg == "--")
            break;
        if (arg == "--search" || arg.startsWith("--search="))
            return true;
    }
    return false;
}

int runFromCommandLine()
{
    // The names decide the data folder: the same as a normal start (AppSetup::prepare).
    QCoreApplication::setApplicationName(QStringLiteral("quillmate"));
    QCoreApplication::setOrganizationName(QStringLiteral("quillmate"));
    const SettingsLoadResult loaded = loadSettings(QCoreApplication::arguments());
    if (loaded.helpRequested) {
        std::fputs(qPrintable(loaded.helpText), stdout);
        return 0;
    }
    if (!loaded.settings) {
        fail(stderr, loaded.error);
        return 2;
    }
    // A missing query becomes an empty one, which run() rejects with exit code 2.
    return run(loaded.searchQuery.value_or(QString()), stdout, stderr);
}

int run(const QString &query, std::FILE *out, std::FILE *err)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return run(query, dir + QLatin1Char('/') + QLatin1String(PreferenceStore::kFileName), out, err);
}

int run(const QString &query, const QString &path, std::FILE *out, std::FILE *err)
{
    if (query.trimmed().isEmpty()) {
        fail(err, QStringLiteral("--search: nothing to search for"));
        return 2;
    }
    QFile file(path);
    if (!file.exists())
        return 1; // no data yet: nothing matches
    if (!file.open(QIODevice::ReadOnly)) {
        fail(err, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return 2;
    }
    const QByteArray bytes = file.readAll();
    // The last argument turns exceptions off: broken JSON, an empty file included, gives a
    // discarded value that the next check catches.
    auto parsed = std::make_shared<Json>(Json::parse(bytes.constData(), bytes.constData() + bytes.size(),
                                                     nullptr, false));
    if (parsed->is_discarded() || !parsed->is_object()) {
        fail(err, QStringLiteral("cannot read %1: not a JSON object").arg(path));
        return 2;
    }
    const auto hits = ConversationSearch::run(sourcesIn(parsed), query);
    // A search that returns no list is treated like one without hits: nothing is printed and the
    // exit code is 1.
    for (const SearchHit &hit : hits.value_or(QList<SearchHit> {})) {
        const QString line = hit.sessionId + u'\t' + oneLine(hit.title) + u'\t' + oneLine(hit.snippet.text) + u'\n';
        std::fputs(line.toUtf8().constData(), out);
    }
    std::fflush(out);
    return hits && !hits->isEmpty() ? 0 : 1;
}

} // namespace SearchCommand
