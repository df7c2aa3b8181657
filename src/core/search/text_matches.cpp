/*
 * Finds a query in a list of texts by searching their folded forms and tracing each hit back to a
 * range of the original text.
 */
#include "text_matches.h"

#include "search/text_folding.h"

namespace TextMatches {

QList<TextMatch> find(const QStringList &texts, const QString &query)
{
    const QString needle = TextFolding::fold(QStringView(query).trimmed());
    QList<TextMatch> out;
    // A query made only of combining marks folds to nothing, and an empty needle would be found
    // everywhere without the search advancing.
    if (needle.trimmed().isEmpty())
        return out;
    for (int row = 0; row < texts.size(); ++row) {
        // The cheap fold first: most messages do not match, and need no map back.
        if (!TextFolding::fold(texts.at(row)).contains(needle))
            continue;
        const TextFolding::Mapped mapped = TextFolding::foldMapped(texts.at(row));
        // The search resumes after the whole hit, so matches do not overlap: "aa" in "aaaa" is
        // found at 0 and 2, not at 1.
        for (qsizetype at = mapped.text.indexOf(needle); at >= 0;
             at = mapped.text.indexOf(needle, at + needle.size())) {
            const TextFolding::Range range = TextFolding::originalRange(mapped, at, needle.size());
            out.append(TextMatch { row, range.start, range.length });
        }
    }
    return out;
}

} // namespace TextMatches
