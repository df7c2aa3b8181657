/*
 * Downloads and parses the prompt catalogue, fills placeholders in a prompt and keeps the
 * favourite titles in the preference store. fetch() passes the downloaded bytes to parse() and
 * lets errors reach whoever awaits it. The functions here hold no prompts or favourites between
 * calls, so the caller keeps the results and passes the full favourites list back to be stored.
 */
#include "prompt_catalogue.h"

#include "base/bounded_json.h"
#include "net/http.h"
#include "settings/settings.h"
#include "storage/preference_store.h"

#include <QList>
#include <QPair>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace {
// Placeholders in replacement order: a longer name before any name it starts with.
const QList<QPair<QString, QString>> &placeholders()
{
    // $language2 has to precede $language: with Dutch for the second and English for the first,
    // the wrong order would turn $language2 into English2.
    static const QList<QPair<QString, QString>> list = {
        { QStringLiteral("$topic"), QStringLiteral("topic") },
        { QStringLiteral("$keyword"), QStringLiteral("keyword") },
        { QStringLiteral("$industry"), QStringLiteral("industry") },
        { QStringLiteral("$highlights"), QStringLiteral("highlights") },
        { QStringLiteral("$target"), QStringLiteral("target") },
        { QStringLiteral("$language2"), QStringLiteral("language2") },
        { QStringLiteral("$language"), QStringLiteral("language") },
        { QStringLiteral("$tone"), QStringLiteral("tone") },
        { QStringLiteral("$text"), QStringLiteral("text") },
    };
    return list;
}
} // namespace

QCoro::Task<PromptEntries> PromptCatalogue::fetch()
{
    const QUrl url(Settings::current().serviceAddress(QLatin1String(kCataloguePath)));
    const HttpReply reply = co_await Http::get(url);
    // Any status but 200 counts as a failure, so the body of an error page is never parsed.
    if (reply.status != 200)
        throw std::runtime_error("Exception: Failed to load prompts");
    // JSON is UTF-8 unless the answer names another charset.
    const QByteArray json = reply.contentType.toLower().contains("charset=") ? reply.text().toUtf8()
                                                                            : reply.body;
    co_return parse(json);
}

PromptEntries PromptCatalogue::parse(const QByteArray &json)
{
    // The view carries its length explicitly and points into `json` without copying it.
    const auto doc = BoundedJson::parse(std::string_view(json.constData(), std::size_t(json.size())));
    // An object or a bare value at the top level rejects the whole answer, while a bad element
    // inside the array costs only itself.
    if (!doc.is_array())
        throw std::runtime_error("The prompt catalogue is not a JSON array");
    PromptEntries out;
    for (const auto &item : doc) {
        if (!item.is_object())
            continue;
        const auto category = item.find("prompt_category");
        const auto title = item.find("prompt_title");
        const auto prompt = item.find("prompt");
        // The tests for presence come first, because an end iterator must not be dereferenced by
        // the type checks after them. Empty strings pass.
        if (category == item.end() || title == item.end() || prompt == item.end()
            || !category->is_string() || !title->is_string() || !prompt->is_string())
            continue;
        // The values are given by position: category, title, prompt.
        out.append({ QString::fromStdString(category->get<std::string>()),
                     QString::fromStdString(title->get<std::string>()),
                     QString::fromStdString(prompt->get<std::string>()) });
    }
    return out;
}

QString PromptCatalogue::replacePlaceholders(const QString &text, const QVariantMap &values)
{
    QString out = text;
    // Placeholders are matched in exact case, and one whose key is absent from `values` is removed
    // from the text.
    for (const auto &[placeholder, key] : placeholders())
        out.replace(placeholder, values.value(key).toString(), Qt::CaseSensitive);
    return out;
}

QStringList PromptCatalogue::loadFavorites()
{
    const QStringList stored = PreferenceStore::instance()
                                   ->getStringList(QLatin1String(kFavoritesKey))
                                   .value_or(QStringList {});
    // An ordered set: the first occurrence of a title keeps its place.
    QStringList unique;
    // Titles a, b, a become a, b. A preference that was never stored gives an empty list.
    for (const QString &title : stored) {
        if (!unique.contains(title))
            unique.append(title);
    }
    return unique;
}

void PromptCatalogue::storeFavorites(const QStringList &titles)
{
    // Replaces the stored list as a whole and keeps its order; a repeated title is dropped by
    // loadFavorites(), not here.
    PreferenceStore::instance()->setStringList(QLatin1String(kFavoritesKey), titles);
}
