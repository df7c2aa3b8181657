#pragma once

#include "model/prompt_entry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcorotask.h>

// The prompt templates fetched from the service, their placeholders, and the favourite titles
// kept in the preference store.
namespace PromptCatalogue {
inline constexpr const char *kCataloguePath = "/betav2/prompts-ajax.json";
inline constexpr const char *kFavoritesKey = "favorite_prompts";

/// GETs the catalogue; throws when it cannot be fetched or read.
QCoro::Task<PromptEntries> fetch();
/// The catalogue entries of a JSON body; throws when it is not a JSON array. Entries that lack
/// a key or hold a value that is not a string are left out.
PromptEntries parse(const QByteArray &json);
/// Fills "$topic" ... "$text" in their fixed order ("$language2" before "$language").
QString replacePlaceholders(const QString &text, const QVariantMap &values);

/// The stored favourite titles, each once, in the order they were first marked.
QStringList loadFavorites();
void storeFavorites(const QStringList &titles);
} // namespace PromptCatalogue
