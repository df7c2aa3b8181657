/*
 * Wraps query matches in a span by walking the HTML as tags and text runs: tags are copied
 * untouched, and each run goes through markRun on its own. A run is decoded from entities to
 * characters, then folded, and the needle is searched there. Two position maps, folded to decoded
 * and decoded to run, lead a match back to the markup it was written as. The output is sliced from
 * the original run, so entities and accents come out as they went in.
 */
#include "match_highlight.h"

#include "search/text_folding.h"

#include <QList>

namespace {
// The character an entity of the renderer's output stands for; a replacement character for one
// it never writes (it still counts as one character, so no match starts inside it).
QChar entityCharacter(QStringView entity)
{
    if (entity == u"&lt;")
        return u'<';
    if (entity == u"&gt;")
        return u'>';
    if (entity == u"&amp;")
        return u'&';
    if (entity == u"&quot;")
        return u'"';
    if (entity == u"&nbsp;")
        return QChar(0x00A0);
    if (entity.startsWith(u"&#")) {
        bool ok = false;
        // The slice drops the prefix and the semicolon: "&#39;" gives "39" in base 10, "&#x27;"
        // gives "27" in base 16.
        const uint code = entity.startsWith(u"&#x") || entity.startsWith(u"&#X")
            ? entity.mid(3, entity.size() - 4).toUInt(&ok, 16)
            : entity.mid(2, entity.size() - 3).toUInt(&ok, 10);
        if (ok && code < 0x10000)
            return QChar(char16_t(code));
    }
    return QChar(QChar::ReplacementCharacter);
}

// One text run between tags: its characters, each with the range of the run it was written as.
struct Run
{
    QString text;
    QList<qsizetype> begin;
    QList<qsizetype> end;
};

// The run "a&lt;b" becomes "a<b" with begin 0, 1, 5 and end 1, 5, 6. An ampersand with no
// semicolon within ten units stays an ordinary character.
Run decode(QStringView run)
{
    Run out;
    for (qsizetype i = 0; i < run.size();) {
        qsizetype next = i + 1;
        QChar c = run.at(i);
        if (c == u'&') {
            const qsizetype semicolon = run.indexOf(u';', i);
            if (semicolon > i && semicolon - i <= 10) {
                next = semicolon + 1;
                c = entityCharacter(run.mid(i, next - i));
            }
        }
        out.text.append(c);
        out.begin.append(i);
        out.end.append(next);
        i = next;
    }
    return out;
}

QString markRun(QStringView run, const QString &needle, const QString &open)
{
    const Run decoded = decode(run);
    const TextFolding::Mapped mapped = TextFolding::foldMapped(decoded.text);
    QString out;
    qsizetype copied = 0;
    for (qsizetype at = mapped.text.indexOf(needle); at >= 0; at = mapped.text.indexOf(needle, at + needle.size())) {
        const TextFolding::Range range = TextFolding::originalRange(mapped, at, needle.size());
        if (range.length <= 0)
            continue;
        const qsizetype from = decoded.begin.at(range.start);
        const qsizetype to = decoded.end.at(range.start + range.length - 1);
        // One original character can match twice: the needle "s" hits both halves of the "ss"
        // folded from "ß", and the second hit would wrap the same "ß" again.
        if (from < copied)
            continue;
        out += run.mid(copied, from - copied);
        out += open;
        out += run.mid(from, to - from);
        out += QStringLiteral("</span>");
        copied = to;
    }
    out += run.mid(copied);
    return out;
}
} // namespace

namespace MatchHighlight {

QString inRichText(const QString &html, const QString &query, const QString &style)
{
    const QString needle = TextFolding::fold(QStringView(query).trimmed());
    // An empty needle would keep markRun's search at one position for ever.
    if (needle.trimmed().isEmpty())
        return html;
    const QString open = QStringLiteral("<span style=\"") + style + QStringLiteral("\">");
    QString out;
    out.reserve(html.size());
    qsizetype at = 0;
    while (at < html.size()) {
        const qsizetype tag = html.indexOf(u'<', at);
        const qsizetype runEnd = tag < 0 ? html.size() : tag;
        if (runEnd > at)
            out += markRun(QStringView(html).mid(at, runEnd - at), needle, open);
        if (tag < 0)
            break;
        const qsizetype close = html.indexOf(u'>', tag);
        // A tag that is never closed is copied through to the end of the text, unsearched.
        const qsizetype tagEnd = close < 0 ? html.size() : close + 1;
        out += QStringView(html).mid(tag, tagEnd - tag);
        at = tagEnd;
    }
    return out;
}

} // namespace MatchHighlight
