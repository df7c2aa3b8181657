#pragma once

#include <QString>
#include <QStringView>

// A short, one-line piece of a text around a match, for a result list. Line breaks and tabs
// read as spaces; "…" marks a cut at either side; a surrogate pair is never split.
struct SearchSnippet
{
    static constexpr qsizetype kWidth = 80;

    QString text;
    qsizetype matchStart = 0;  // in `text`
    qsizetype matchLength = 0;

    /// The piece of `source` around the match at [start, start + length), about `width` units.
    static SearchSnippet around(QStringView source, qsizetype start, qsizetype length,
                                qsizetype width = kWidth);
    /// The text as rich text with the match in bold, everything else escaped.
    QString html() const;
};
