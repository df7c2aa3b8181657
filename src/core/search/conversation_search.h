#pragma once

#include "search/search_snippet.h"
#include "storage/stored_text.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class PreferenceStore;

// One stored conversation as search sees it: taken on the UI thread, read on a worker.
struct SearchSource
{
    QString sessionId;
    StoredText document;             // "session_<id>"
    std::optional<QString> customTitle; // "custom_title_<id>", preferred when set
};

// One conversation that matched.
struct SearchHit
{
    QString sessionId;
    QString title;
    SearchSnippet snippet;  // around the first match: in a message when one matches, else the title
    int matchCount = 0;     // matches in the title and every message text
    int firstMessage = -1;  // row of the first matching message; -1 when only the title matches
};

// Search over every stored conversation: titles and message texts (never pictures), compared
// folded (TextFolding), so case and accents do not matter.
namespace ConversationSearch {

/// The stored conversations, newest first, as they are now. Cheap: nothing is read or copied.
QList<SearchSource> snapshot(PreferenceStore &store);

/// The conversations of `sources` that match `query` (its ends trimmed), in the same order; a
/// blank query matches nothing. Gives nullopt as soon as `cancelled` says so (checked between
/// conversations). A document that cannot be read is skipped.
std::optional<QList<SearchHit>> run(const QList<SearchSource> &sources, const QString &query,
                                    const std::function<bool()> &cancelled = {});

} // namespace ConversationSearch
