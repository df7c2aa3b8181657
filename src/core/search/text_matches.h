#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Every place a query occurs in a list of texts (a conversation's messages), compared folded
// (TextFolding), as ranges of the original texts: what find-in-conversation steps through.
struct TextMatch
{
    int row = 0;
    qsizetype start = 0;
    qsizetype length = 0;

    bool operator==(const TextMatch &other) const = default;
};

namespace TextMatches {
/// The matches of `query` in `texts`, in reading order; its ends trimmed; none for a blank one.
QList<TextMatch> find(const QStringList &texts, const QString &query);
} // namespace TextMatches
