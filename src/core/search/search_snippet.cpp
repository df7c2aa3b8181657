/*
 * Cuts a window of the source around a match and records where the match lies in the result, so
 * that html can put the bold tags there.
 */
#include "search_snippet.h"

namespace {
const QString kEllipsis = QStringLiteral("…");

qsizetype avoidSplitPair(QStringView s, qsizetype at)
{
    if (at > 0 && at < s.size() && s[at].isLowSurrogate() && s[at - 1].isHighSurrogate())
        return at - 1;
    return at;
}
} // namespace

SearchSnippet SearchSnippet::around(QStringView source, qsizetype start, qsizetype length,
                                    qsizetype width)
{
    start = qBound<qsizetype>(0, start, source.size());
    length = qBound<qsizetype>(0, length, source.size() - start);
    // The match a third of the way in; a window that runs past an end moves to fit.
    qsizetype from = qMax<qsizetype>(0, start - qMax<qsizetype>(0, (width - length) / 3));
    // With width 80, a 5-unit match at 100 in a text of 200 gives the window 75 to 155. In a text
    // of 110 the end stops at 110, and from moves back to 30. A match longer than the width widens
    // the window.
    qsizetype to = qMin(source.size(), from + qMax(width, length));
    if (to - from < width)
        from = qMax<qsizetype>(0, to - width);
    // Both edges only move outwards, so the match stays whole.
    from = avoidSplitPair(source, from);
    if (to < source.size() && source[to].isLowSurrogate())
        ++to;

    SearchSnippet out;
    const bool cutLeft = from > 0;
    const bool cutRight = to < source.size();
    if (cutLeft)
        out.text += kEllipsis;
    out.matchStart = out.text.size() + (start - from);
    out.matchLength = length;
    QString piece = source.sliced(from, to - from).toString();
    // One unit replaces one unit, so matchStart stays right.
    for (QChar &c : piece) {
        if (c == u'\n' || c == u'\r' || c == u'\t')
            c = u' ';
    }
    out.text += piece;
    if (cutRight)
        out.text += kEllipsis;
    return out;
}

QString SearchSnippet::html() const
{
    // The three parts are escaped separately because the offsets count unescaped units.
    return text.left(matchStart).toHtmlEscaped() + QStringLiteral("<b>")
        + text.mid(matchStart, matchLength).toHtmlEscaped() + QStringLiteral("</b>")
        + text.mid(matchStart + matchLength).toHtmlEscaped();
}
