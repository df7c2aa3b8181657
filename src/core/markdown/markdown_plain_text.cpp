/*
 * Turns Markdown into plain text while md4c walks the source. The callbacks share one Collector,
 * passed as userdata: block callbacks ask for line breaks and write list markers and cell tabs,
 * and the text callback writes the words. Breaks are only owed until the next text arrives, so
 * nested blocks that start at one place share one gap. Code and raw HTML blocks are instead
 * gathered whole and written when the block is left. fromMarkdown() runs the parser, falls back to
 * the source when that fails, and trims the end.
 */
#include "markdown_plain_text.h"

#include "markdown_renderer.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>

#include <md4c.h>

#include <algorithm>

namespace {
// Deeper lists are indented no further: a hostile answer nesting thousands of lists would
// otherwise make the text grow with the square of its length.
constexpr int kMaxListIndent = 8;

QString decodeEntity(const QString &entity)
{
    static const QRegularExpression numeric(QStringLiteral("^&#([xX]?)([0-9a-fA-F]{1,7});$"));
    if (const auto match = numeric.match(entity); match.hasMatch()) {
        bool ok = false;
        // An x before the digits picks base 16: "&#x41;" gives 0x41, "A", as "&#65;" does in base
        // 10. Hex digits without the x fail to convert, which leaves ok false.
        const uint code = match.captured(2).toUInt(&ok, match.captured(1).isEmpty() ? 10 : 16);
        // As an HTML reader does: no NUL, no surrogate and nothing beyond Unicode.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QStringLiteral("\uFFFD");
        // A code point above U+FFFF takes two UTF-16 units, so a single QChar could not hold it.
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    // The named entities answers use; one not listed stays as written.
    static const QHash<QString, QString> named {
        { QStringLiteral("amp"), QStringLiteral("&") },       { QStringLiteral("lt"), QStringLiteral("<") },
        { QStringLiteral("gt"), QStringLiteral(">") },        { QStringLiteral("quot"), QStringLiteral("\"") },
        { QStringLiteral("apos"), QStringLiteral("'") },      { QStringLiteral("nbsp"), QStringLiteral("\u00A0") },
        { QStringLiteral("copy"), QStringLiteral("\u00A9") }, { QStringLiteral("reg"), QStringLiteral("\u00AE") },
        { QStringLiteral("trade"), QStringLiteral("\u2122") }, { QStringLiteral("hellip"), QStringLiteral("\u2026") },
        { QStringLiteral("mdash"), QStringLiteral("\u2014") }, { QStringLiteral("ndash"), QStringLiteral("\u2013") },
        { QStringLiteral("lsquo"), QStringLiteral("\u2018") }, { QStringLiteral("rsquo"), QStringLiteral("\u2019") },
        { QStringLiteral("ldquo"), QStringLiteral("\u201C") }, { QStringLiteral("rdquo"), QStringLiteral("\u201D") },
        { QStringLiteral("bull"), QStringLiteral("\u2022") },  { QStringLiteral("middot"), QStringLiteral("\u00B7") },
        { QStringLiteral("deg"), QStringLiteral("\u00B0") },   { QStringLiteral("times"), QStringLiteral("\u00D7") },
        { QStringLiteral("divide"), QStringLiteral("\u00F7") }, { QStringLiteral("euro"), QStringLiteral("\u20AC") },
        { QStringLiteral("pound"), QStringLiteral("\u00A3") }, { QStringLiteral("sect"), QStringLiteral("\u00A7") },
        { QStringLiteral("laquo"), QStringLiteral("\u00AB") }, { QStringLiteral("raquo"), QStringLiteral("\u00BB") },
        { QStringLiteral("larr"), QStringLiteral("\u2190") },  { QStringLiteral("rarr"), QStringLiteral("\u2192") },
    };
    // Cuts off the "&" and the ";": the five characters of "&amp;" leave mid(1, 3), "amp".
    return named.value(entity.mid(1, entity.size() - 2), entity);
}

// The inner text of a raw <pre> block, as the bubble shows it preformatted.
QString preformattedText(const QString &raw)
{
    static const QRegularExpression tags(QStringLiteral("</?pre(\\s[^>]*)?\\s*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString inner = raw;
    inner.remove(tags);
    inner.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    inner.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    inner.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    inner.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    // Must come last: "&amp;lt;" stands for the text "&lt;", and decoding the ampersand earlier
    // would let it end up as "<".
    inner.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    QStringList lines = inner.split(u'\n');
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    // The fewest leading spaces of any line with text, -1 until one is seen. Indents of 4, 6 and 4
    // give 4, so the middle line keeps 2. A line that starts with a tab counts as 0, and then
    // nothing is removed.
    qsizetype indent = -1;
    for (const QString &line : std::as_const(lines)) {
        if (line.trimmed().isEmpty())
            continue;
        qsizetype n = 0;
        while (n < line.size() && line.at(n) == u' ')
            ++n;
        indent = indent < 0 ? n : std::min(indent, n);
    }
    if (indent > 0) {
        for (QString &line : lines)
            line.remove(0, std::min(indent, line.size()));
    }
    return lines.join(u'\n');
}

// What the callbacks remember between calls. fromMarkdown() makes a new one for each parse, so
// nothing carries over from one message to the next.
struct Collector
{
    MarkdownPlainText::CodeBlocks codeBlocks = MarkdownPlainText::CodeBlocks::Verbatim;
    QString out;
    int owedBreaks = 0;       // line feeds owed before the next text
    bool atItemStart = false; // a list marker was just written: its first block follows on its line

    // An open list; the innermost is last in `lists`. `next` is the coming item's number and
    // matters to ordered lists only.
    struct List
    {
        bool ordered;
        bool tight;
        unsigned next;
    };
    QList<List> lists;
    int cellInRow = 0;
    bool inVerbatim = false; // a code block or a raw HTML block collects its text as it is
    QString verbatim;
    QString language;
    int imageDepth = 0;

    // A new block starts `lineFeeds` line feeds after what came before (none at the very start
    // or right after a list marker).
    void startBlock(int lineFeeds)
    {
        if (atItemStart) {
            atItemStart = false;
            return;
        }
        // The larger request wins, not the sum: a list after a paragraph owes 2, its first tight
        // item asks for 1, and the gap stays 2.
        owedBreaks = std::max(owedBreaks, lineFeeds);
    }
    void write(const QString &text)
    {
        if (owedBreaks > 0 && !out.isEmpty()) {
            // Blanks at the end of the finished line go, such as the space after an empty item's
            // marker or the tabs of empty last cells.
            while (!out.isEmpty() && (out.back() == u' ' || out.back() == u'\t'))
                out.chop(1);
            out += QString(owedBreaks, u'\n');
        }
        owedBreaks = 0;
        atItemStart = false;
        out += text;
    }
    void writeCode(const QString &code, const QString &lang)
    {
        startBlock(2);
        if (codeBlocks == MarkdownPlainText::CodeBlocks::Announced) {
            write(lang.isEmpty() ? MarkdownPlainText::tr("code block")
                                 : MarkdownPlainText::tr("code block, %1").arg(lang));
            if (code.isEmpty())
                return;
            // write() has just cleared the debt, so this puts the code on the line right below its
            // announcement.
            owedBreaks = 1;
        }
        write(code);
    }
};

int enterBlock(MD_BLOCKTYPE type, void *detail, void *userdata)
{
    auto *c = static_cast<Collector *>(userdata);
    switch (type) {
    case MD_BLOCK_DOC:
    case MD_BLOCK_THEAD:
    case MD_BLOCK_TBODY:
    case MD_BLOCK_HR: // a rule is drawn, not read
        break;
    case MD_BLOCK_UL:
    case MD_BLOCK_OL: {
        // Read before the new list is appended, while last() is still the list around it.
        const bool insideTightItem = !c->lists.isEmpty() && c->lists.last().tight;
        c->startBlock(insideTightItem ? 1 : 2);
        if (type == MD_BLOCK_UL) {
            c->lists.append({ false, static_cast<MD_BLOCK_UL_DETAIL *>(detail)->is_tight != 0, 0 });
        } else {
            const auto *ol = static_cast<MD_BLOCK_OL_DETAIL *>(detail);
            c->lists.append({ true, ol->is_tight != 0, ol->start });
        }
        break;
    }
    case MD_BLOCK_LI: {
        if (c->lists.isEmpty())
            break;
        Collector::List &list = c->lists.last();
        c->startBlock(list.tight ? 1 : 2);
        // Two spaces for each level below the first: level 3 gets 4, level 8 and deeper get 14.
        const qsizetype depth = std::min<qsizetype>(c->lists.size(), kMaxListIndent);
        const QString marker = list.ordered ? QStringLiteral("%1. ").arg(list.next++) : QStringLiteral("• ");
        c->write(QString(2 * (depth - 1), u' ') + marker);
        // Set after write(), which clears it.
        c->atItemStart = true;
        break;
    }
    case MD_BLOCK_CODE:
        c->inVerbatim = true;
        c->verbatim.clear();
        // Kept for leaveBlock(), which writes the block once its text has arrived and does not
        // look at the detail.
        c->language = QString::fromUtf8(static_cast<MD_BLOCK_CODE_DETAIL *>(detail)->lang.text,
                                        static_cast<MD_BLOCK_CODE_DETAIL *>(detail)->lang.size);
        break;
    case MD_BLOCK_HTML:
        c->inVerbatim = true;
        c->verbatim.clear();
        break;
    case MD_BLOCK_TR:
        c->startBlock(1);
        c->cellInRow = 0;
        break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
        // The tab goes before each cell but the first, so an empty cell between two others still
        // keeps its column.
        if (c->cellInRow++ > 0)
            c->write(QStringLiteral("\t"));
        break;
    case MD_BLOCK_QUOTE:
    case MD_BLOCK_H:
    case MD_BLOCK_P:
    case MD_BLOCK_TABLE:
        c->startBlock(2);
        break;
    }
    return 0;
}

int leaveBlock(MD_BLOCKTYPE type, void *, void *userdata)
{
    auto *c = static_cast<Collector *>(userdata);
    switch (type) {
    case MD_BLOCK_UL:
    case MD_BLOCK_OL:
        if (!c->lists.isEmpty())
            c->lists.removeLast();
        c->atItemStart = false;
        break;
    case MD_BLOCK_LI:
        c->atItemStart = false; // an empty item
        break;
    case MD_BLOCK_CODE: {
        QString code = c->verbatim;
        // Only the line feed that ends the last code line goes; blank lines before it belong to
        // the code.
        if (code.endsWith(u'\n'))
            code.chop(1);
        c->inVerbatim = false;
        c->writeCode(code, c->language);
        break;
    }
    case MD_BLOCK_HTML: {
        // A space or ">" must follow the name, so "<prefix>" does not pass for "<pre>".
        static const QRegularExpression pre(QStringLiteral("^\\s*<pre[\\s>]"),
                                            QRegularExpression::CaseInsensitiveOption);
        c->inVerbatim = false;
        if (pre.match(c->verbatim).hasMatch()) {
            c->writeCode(preformattedText(c->verbatim), QString());
        } else {
            // Any other raw HTML is shown as the text it is.
            c->startBlock(2);
            c->write(c->verbatim.trimmed());
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

int enterSpan(MD_SPANTYPE type, void *, void *userdata)
{
    // Counted rather than flagged: alt text may hold another image, and what follows the inner one
    // must still be left out.
    if (type == MD_SPAN_IMG)
        ++static_cast<Collector *>(userdata)->imageDepth; // an image's alt text is not drawn
    return 0;
}

int leaveSpan(MD_SPANTYPE type, void *, void *userdata)
{
    if (type == MD_SPAN_IMG)
        --static_cast<Collector *>(userdata)->imageDepth;
    return 0;
}

int text(MD_TEXTTYPE type, const MD_CHAR *chars, MD_SIZE size, void *userdata)
{
    auto *c = static_cast<Collector *>(userdata);
    const QString t = QString::fromUtf8(chars, size);
    // Tested first, so that line feeds and entities in these blocks stay as written until
    // leaveBlock() handles the whole text.
    if (c->inVerbatim) {
        c->verbatim += t;
        return 0;
    }
    if (c->imageDepth > 0)
        return 0;
    switch (type) {
    case MD_TEXT_NULLCHAR:
        c->write(QStringLiteral("\uFFFD"));
        break;
    case MD_TEXT_BR:
        c->write(QStringLiteral("\n"));
        break;
    case MD_TEXT_SOFTBR:
        // A single line break inside a paragraph does not break the shown line.
        c->write(QStringLiteral(" "));
        break;
    case MD_TEXT_ENTITY:
        c->write(decodeEntity(t));
        break;
    default: // normal text, inline code, inline raw HTML (shown as text), math
        c->write(t);
        break;
    }
    return 0;
}
} // namespace

QString MarkdownPlainText::fromMarkdown(const QString &markdown, CodeBlocks codeBlocks)
{
    // Without this, a message indented by four spaces throughout would be read as one code block.
    const QString source = MarkdownRenderer::withoutCommonIndent(markdown);
    Collector collector;
    collector.codeBlocks = codeBlocks;
    MD_PARSER parser {};
    parser.abi_version = 0;
    // The renderer's dialect, so that what is read is what is drawn.
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_PERMISSIVEURLAUTOLINKS
            | MD_FLAG_PERMISSIVEWWWAUTOLINKS;
    parser.enter_block = enterBlock;
    parser.leave_block = leaveBlock;
    parser.enter_span = enterSpan;
    parser.leave_span = leaveSpan;
    parser.text = text;
    // Needs a name of its own: md4c reads these bytes until md_parse() returns.
    const QByteArray utf8 = source.toUtf8();
    // The callbacks all return 0, so any other result is the parser's own failure. What was
    // collected by then is dropped.
    if (md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, &collector) != 0)
        return source; // the renderer then shows the source as text, too
    QString out = std::move(collector.out);
    // Only the end is trimmed; spaces at the start may be the indentation of a code block.
    while (!out.isEmpty() && out.back().isSpace())
        out.chop(1);
    return out;
}
