/*
 * Search runs in two steps: snapshot gathers what the store holds for each listed conversation,
 * and run then works from that list without touching the store. The query is folded once; each
 * source is then parsed, its title and messages are folded and counted, and a hit is kept only
 * when the count is above zero. The snippet is cut last, from the original text, so conversations
 * without a match never pay for the position mapping.
 */
#include "conversation_search.h"

#include "base/logging.h"
#include "search/session_texts.h"
#include "search/text_folding.h"
#include "storage/chat_storage.h"
#include "storage/preference_store.h"

namespace {
const QString kAllSessions = QStringLiteral("all_sessions");
const QString kDocumentPrefix = QStringLiteral("session_");
const QString kCustomTitlePrefix = QStringLiteral("custom_title_");

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". The needle must not be empty,
// or the position would never advance and the loop would not end; run refuses such a query
// beforehand.
int countIn(QStringView folded, QStringView needle)
{
    int n = 0;
    for (qsizetype at = folded.indexOf(needle); at >= 0; at = folded.indexOf(needle, at + needle.size()))
        ++n;
    return n;
}

SearchSnippet snippetOf(const QString &text, const QString &needle)
{
    const TextFolding::Mapped mapped = TextFolding::foldMapped(text);
    const qsizetype at = mapped.text.indexOf(needle);
    // The needle was found in folded text, whose positions can differ from the original's, so the
    // match is mapped back before the snippet is cut.
    const TextFolding::Range range = TextFolding::originalRange(mapped, qMax<qsizetype>(0, at), needle.size());
    return SearchSnippet::around(text, range.start, range.length);
}

std::optional<SearchHit> searchOne(const SearchSource &source, const QString &needle)
{
    std::optional<SessionTexts> texts = SessionTexts::read(source.document.text());
    if (!texts) {
        qCWarning(lcStorage) << "Search skipped a stored session it cannot read";
        return std::nullopt;
    }
    SearchHit hit;
    hit.sessionId = source.sessionId;
    hit.title = ChatStorage::preferredTitle(source.customTitle.value_or(QString()), texts->title);
    hit.matchCount = countIn(TextFolding::fold(hit.title), needle);
    for (int row = 0; row < texts->messages.size(); ++row) {
        const QString &text = texts->messages.at(row);
        if (text.isEmpty())
            continue;
        const int n = countIn(TextFolding::fold(text), needle);
        // Rows count empty texts too, so the number stays an index into the full message list.
        if (n > 0 && hit.firstMessage < 0)
            hit.firstMessage = row;
        hit.matchCount += n;
    }
    if (hit.matchCount == 0)
        return std::nullopt;
    hit.snippet = snippetOf(hit.firstMessage >= 0 ? texts->messages.at(hit.firstMessage) : hit.title, needle);
    return hit;
}
} // namespace

namespace ConversationSearch {

QList<SearchSource> snapshot(PreferenceStore &store)
{
    const QStringList ids = store.getStringList(kAllSessions).value_or(QStringList {});
    QList<SearchSource> out;
    out.reserve(ids.size());
    for (auto it = ids.crbegin(); it != ids.crend(); ++it) {
        std::optional<StoredText> document = store.getStoredText(kDocumentPrefix + *it);
        if (!document)
            continue; // listed but never written: nothing to search
        out.append(SearchSource { *it, std::move(*document), store.getString(kCustomTitlePrefix + *it) });
    }
    return out;
}

std::optional<QList<SearchHit>> run(const QList<SearchSource> &sources, const QString &query,
                                    const std::function<bool()> &cancelled)
{
    const QString needle = TextFolding::fold(QStringView(query).trimmed());
    QList<SearchHit> hits;
    // Folding can empty a query that was not blank: a lone combining accent folds to nothing, and
    // "´" folds to a space.
    if (needle.trimmed().isEmpty())
        return hits;
    for (const SearchSource &source : sources) {
        if (cancelled && cancelled())
            return std::nullopt;
        if (std::optional<SearchHit> hit = searchOne(source, needle))
            hits.append(std::move(*hit));
    }
    return hits;
}

} // namespace ConversationSearch
