#include "markdown_renderer.h"

#include "code_highlighter.h"

#include <QRegularExpression>
#include <QVariantMap>

#include <md4c.h>

#include <optional>
#include <utility>

namespace {
// Inline styles of the bubble's rich text. Paragraph colour comes from the view (white).
const QString kInlineCodeOpen =
        QStringLiteral("<code style=\"background-color:rgba(0,0,0,40%); color:#ffffff\">");
const QString kLinkOpen = QStringLiteral("<span style=\"color:#8ab4f8; text-decoration:underline\">");
constexpr int kMaxNesting = 32;
const QString kTableOpen =
        QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" style=\"border-color:#757575\">");

QString headingOpen(unsigned level)
{
    // Levels 1-3 at 24, 22, 20; deeper ones bold at body size.
    static const int sizes[] = { 24, 22, 20, 16, 16, 16 };
    const int size = sizes[qBound(1u, level, 6u) - 1];
    return QStringLiteral("<p style=\"font-size:%1px; font-weight:bold; margin-top:6px; margin-bottom:4px\">")
            .arg(size);
}

// An entity as md4c reports it is passed through only in its plain forms; the rich text
// decodes it to a character, never to markup.
bool isPlainEntity(const QString &text)
{
    static const QRegularExpression entity(
            QStringLiteral("^&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z][A-Za-z0-9]{1,31});$"));
    return entity.match(text).hasMatch();
}

QString decodeBasicEntities(QString text)
{
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// The inner text of a raw <pre> block, without its tags, its surrounding blank lines and the
// indentation all its lines share.
QString preformattedText(const QString &raw)
{
    static const QRegularExpression openTag(QStringLiteral("<pre(\\s[^>]*)?>"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression closeTag(QStringLiteral("</pre\\s*>"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString inner = raw;
    inner.remove(openTag);
    inner.remove(closeTag);
    QStringList lines = decodeBasicEntities(inner).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    qsizetype indent = -1;
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        qsizetype n = 0;
        while (n < line.size() && line.at(n) == QLatin1Char(' '))
            ++n;
        indent = indent < 0 ? n : qMin(indent, n);
    }
    if (indent > 0) {
        for (QString &line : lines)
            line.remove(0, qMin(indent, line.size()));
    }
    return lines.join(QLatin1Char('\n'));
}

class Builder
{
public:
    QList<MarkdownBlock> blocks;
    // Parallel to blocks: the fence language of a code block, the links of a text block.
    QStringList languages;
    QList<QStringList> links;
    bool numberLinks = false;
    QStringList pendingLinks; // links of the text block being built
    QString pendingLanguage;

    void append(MarkdownBlock block)
    {
        const bool isText = block.kind == MarkdownBlock::Text;
        blocks.append(std::move(block));
        languages.append(isText ? QString() : std::exchange(pendingLanguage, QString()));
        links.append(isText ? std::exchange(pendingLinks, QStringList()) : QStringList());
    }

    // Quotes and lists nested deeper than kMaxNesting are drawn at that depth: a hostile answer
    // nesting thousands of them would otherwise be indented out of sight, and the rich text
    // laid out again at every level.
    int containerDepth = 0;
    void openContainer(const QString &openTag, const QString &closeTag)
    {
        if (++containerDepth <= kMaxNesting)
            open(openTag, closeTag);
        else
            open(QString(), QString());
    }
    void closeContainer()
    {
        --containerDepth;
        close();
    }

    void open(const QString &openTag, const QString &closeTag)
    {
        m_stack.append({ openTag, closeTag, m_html.size() });
        m_html += openTag;
    }
    void close()
    {
        if (m_stack.isEmpty())
            return;
        m_html += m_stack.takeLast().close;
    }
    void content(const QString &html)
    {
        m_html += html;
        m_hasContent = true;
        m_contentEnd = m_html.size();
    }
    // Ends the rich text so far as one block (closing what is open) and opens the same
    // elements again for what follows. Elements opened after the last content are left out,
    // so a split does not leave an empty paragraph behind.
    void flushText()
    {
        if (!m_hasContent)
            return;
        qsizetype keep = m_stack.size();
        while (keep > 0 && m_stack.at(keep - 1).pos >= m_contentEnd)
            --keep;
        QString html = keep < m_stack.size() ? m_html.left(m_stack.at(keep).pos) : m_html;
        for (qsizetype i = keep - 1; i >= 0; --i)
            html += m_stack.at(i).close;
        append({ MarkdownBlock::Text, html });
        m_html.clear();
        for (Tag &tag : m_stack) {
            tag.pos = m_html.size();
            m_html += tag.open;
        }
        m_hasContent = false;
        m_contentEnd = 0;
    }

    bool inCode = false;
    bool inHtml = false;
    int imageDepth = 0;
    QString verbatim;

private:
    struct Tag
    {
        QString open;
        QString close;
        qsizetype pos; // where the opening tag starts in m_html
    };
    QString m_html;
    bool m_hasContent = false;
    qsizetype m_contentEnd = 0;
    QList<Tag> m_stack;
};

QString attribute(const MD_ATTRIBUTE &attr)
{
    return QString::fromUtf8(attr.text, attr.size);
}

int enterBlock(MD_BLOCKTYPE type, void *detail, void *userdata)
{
    auto *b = static_cast<Builder *>(userdata);
    switch (type) {
    case MD_BLOCK_DOC:
        break;
    case MD_BLOCK_QUOTE:
        b->openContainer(QStringLiteral("<blockquote>"), QStringLiteral("</blockquote>"));
        break;
    case MD_BLOCK_UL:
        b->openContainer(QStringLiteral("<ul>"), QStringLiteral("</ul>"));
        break;
    case MD_BLOCK_OL: {
        const unsigned start = static_cast<MD_BLOCK_OL_DETAIL *>(detail)->start;
        b->openContainer(QStringLiteral("<ol start=\"%1\">").arg(start), QStringLiteral("</ol>"));
        break;
    }
    case MD_BLOCK_LI:
        // An item of a list past the nesting limit is drawn as its list is: without markup.
        if (b->containerDepth <= kMaxNesting)
            b->open(QStringLiteral("<li>"), QStringLiteral("</li>"));
        else
            b->open(QString(), QString());
        break;
    case MD_BLOCK_HR:
        b->content(QStringLiteral("<hr/>"));
        break;
    case MD_BLOCK_H:
        b->open(headingOpen(static_cast<MD_BLOCK_H_DETAIL *>(detail)->level), QStringLiteral("</p>"));
        break;
    case MD_BLOCK_CODE:
        b->flushText();
        b->pendingLanguage = attribute(static_cast<MD_BLOCK_CODE_DETAIL *>(detail)->lang);
        b->inCode = true;
        b->verbatim.clear();
        break;
    case MD_BLOCK_HTML:
        b->inHtml = true;
        b->verbatim.clear();
        break;
    case MD_BLOCK_P:
        b->open(QStringLiteral("<p>"), QStringLiteral("</p>"));
        break;
    case MD_BLOCK_TABLE:
        // A table is a block of its own: the bubble lets it keep its width and scroll sideways.
        b->flushText();
        b->open(kTableOpen, QStringLiteral("</table>"));
        break;
    case MD_BLOCK_THEAD:
    case MD_BLOCK_TBODY:
        b->open(QString(), QString());
        break;
    case MD_BLOCK_TR:
        b->open(QStringLiteral("<tr>"), QStringLiteral("</tr>"));
        break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD: {
        // A column's alignment (":--", ":-:", "--:") goes on each of its cells.
        const QString tag = type == MD_BLOCK_TH ? QStringLiteral("th") : QStringLiteral("td");
        QString align;
        switch (static_cast<MD_BLOCK_TD_DETAIL *>(detail)->align) {
        case MD_ALIGN_LEFT:
            align = QStringLiteral(" align=\"left\"");
            break;
        case MD_ALIGN_CENTER:
            align = QStringLiteral(" align=\"center\"");
            break;
        case MD_ALIGN_RIGHT:
            align = QStringLiteral(" align=\"right\"");
            break;
        case MD_ALIGN_DEFAULT:
            break;
        }
        b->open(u'<' + tag + align + u'>', QStringLiteral("</") + tag + u'>');
        break;
    }
    }
    return 0;
}

int leaveBlock(MD_BLOCKTYPE type, void *, void *userdata)
{
    auto *b = static_cast<Builder *>(userdata);
    switch (type) {
    case MD_BLOCK_DOC:
        b->flushText();
        break;
    case MD_BLOCK_HR:
        break;
    case MD_BLOCK_TABLE:
        b->close();
        b->flushText();
        break;
    case MD_BLOCK_QUOTE:
    case MD_BLOCK_UL:
    case MD_BLOCK_OL:
        b->closeContainer();
        break;
    case MD_BLOCK_CODE: {
        QString code = b->verbatim;
        if (code.endsWith(QLatin1Char('\n')))
            code.chop(1);
        b->append({ MarkdownBlock::Code, code });
        b->inCode = false;
        break;
    }
    case MD_BLOCK_HTML: {
        static const QRegularExpression pre(QStringLiteral("^\\s*<pre[\\s>]"),
                                            QRegularExpression::CaseInsensitiveOption);
        const QString raw = b->verbatim;
        b->inHtml = false;
        if (pre.match(raw).hasMatch()) {
            b->flushText();
            b->append({ MarkdownBlock::Code, preformattedText(raw) });
        } else {
            // Any other raw HTML is shown as the text it is.
            QString shown = raw.trimmed().toHtmlEscaped();
            shown.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
            b->content(QStringLiteral("<p>") + shown + QStringLiteral("</p>"));
        }
        break;
    }
    default:
        b->close();
        break;
    }
    return 0;
}

int enterSpan(MD_SPANTYPE type, void *detail, void *userdata)
{
    auto *b = static_cast<Builder *>(userdata);
    switch (type) {
    case MD_SPAN_EM:
        b->open(QStringLiteral("<i>"), QStringLiteral("</i>"));
        break;
    case MD_SPAN_STRONG:
        b->open(QStringLiteral("<b>"), QStringLiteral("</b>"));
        break;
    case MD_SPAN_A: {
        // Drawn as a link, but without an address: nothing in a reply can be activated. A
        // numbered link only refers to its place in the block's list of links.
        const QString href = attribute(static_cast<MD_SPAN_A_DETAIL *>(detail)->href);
        if (b->numberLinks) {
            b->open(QStringLiteral("<a href=\"#link-%1\">").arg(b->pendingLinks.size()) + kLinkOpen,
                    QStringLiteral("</span></a>"));
        } else {
            b->open(kLinkOpen, QStringLiteral("</span>"));
        }
        b->pendingLinks.append(href);
        break;
    }
    case MD_SPAN_IMG: {
        if (b->imageDepth++ > 0)
            break;
        const QUrl url(attribute(static_cast<MD_SPAN_IMG_DETAIL *>(detail)->src));
        if (MarkdownRenderer::isRemoteImageUrl(url)) {
            b->flushText();
            b->append({ MarkdownBlock::Image, url.toString(QUrl::FullyEncoded) });
        }
        break;
    }
    case MD_SPAN_CODE:
        b->open(kInlineCodeOpen, QStringLiteral("</code>"));
        break;
    case MD_SPAN_DEL:
        b->open(QStringLiteral("<s>"), QStringLiteral("</s>"));
        break;
    case MD_SPAN_U:
        b->open(QStringLiteral("<u>"), QStringLiteral("</u>"));
        break;
    default:
        b->open(QString(), QString());
        break;
    }
    return 0;
}

int leaveSpan(MD_SPANTYPE type, void *, void *userdata)
{
    auto *b = static_cast<Builder *>(userdata);
    if (type == MD_SPAN_IMG)
        --b->imageDepth;
    else
        b->close();
    return 0;
}

int text(MD_TEXTTYPE type, const MD_CHAR *chars, MD_SIZE size, void *userdata)
{
    auto *b = static_cast<Builder *>(userdata);
    const QString t = QString::fromUtf8(chars, size);
    if (b->inCode || b->inHtml) {
        b->verbatim += t;
        return 0;
    }
    if (b->imageDepth > 0)
        return 0; // an image's alt text is not drawn
    switch (type) {
    case MD_TEXT_NULLCHAR:
        b->content(QStringLiteral("\uFFFD"));
        break;
    case MD_TEXT_BR:
        b->content(QStringLiteral("<br/>"));
        break;
    case MD_TEXT_SOFTBR:
        // A single line break inside a paragraph does not break the line.
        b->content(QStringLiteral(" "));
        break;
    case MD_TEXT_ENTITY:
        b->content(isPlainEntity(t) ? t : t.toHtmlEscaped());
        break;
    default: // normal text, inline code, inline raw HTML (shown as text), math
        b->content(t.toHtmlEscaped());
        break;
    }
    return 0;
}
} // namespace

QList<MarkdownBlock> MarkdownRenderer::render(const QString &markdown)
{
    QList<MarkdownBlock> out;
    for (MarkdownSegment &segment : segments(withoutCommonIndent(markdown), false))
        out.append(std::move(segment.block));
    return out;
}

QString MarkdownRenderer::withoutCommonIndent(const QString &markdown)
{
    const auto isIndent = [](QChar c) { return c == u' ' || c == u'\t'; };
    const QStringList lines = markdown.split(u'\n');
    std::optional<QString> common;
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        qsizetype width = 0;
        while (width < line.size() && isIndent(line.at(width)))
            ++width;
        if (!common) {
            common = line.left(width);
            continue;
        }
        qsizetype shared = 0;
        while (shared < width && shared < common->size() && line.at(shared) == common->at(shared))
            ++shared;
        common->truncate(shared);
        if (common->isEmpty())
            return markdown;
    }
    if (!common || common->isEmpty())
        return markdown;
    QStringList out;
    out.reserve(lines.size());
    for (const QString &line : lines) {
        if (line.startsWith(*common))
            out.append(line.mid(common->size()));
        else // a blank line shorter than the indentation
            out.append(line.trimmed().isEmpty() ? QString() : line);
    }
    return out.join(u'\n');
}

QList<MarkdownSegment> MarkdownRenderer::segments(const QString &markdown, bool numberLinks)
{
    Builder builder;
    builder.numberLinks = numberLinks;
    MD_PARSER parser {};
    parser.abi_version = 0;
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_PERMISSIVEURLAUTOLINKS
            | MD_FLAG_PERMISSIVEWWWAUTOLINKS;
    parser.enter_block = enterBlock;
    parser.leave_block = leaveBlock;
    parser.enter_span = enterSpan;
    parser.leave_span = leaveSpan;
    parser.text = text;
    const QByteArray utf8 = markdown.toUtf8();
    if (md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, &builder) != 0)
        return { { { MarkdownBlock::Text, markdown.toHtmlEscaped() }, {}, {} } };
    QList<MarkdownSegment> out;
    for (qsizetype i = 0; i < builder.blocks.size(); ++i)
        out.append({ builder.blocks.at(i), builder.languages.at(i), builder.links.at(i) });
    return out;
}

int MarkdownRenderer::linkIndex(const QString &reference)
{
    static const QRegularExpression numbered(QStringLiteral("^#link-([0-9]{1,6})$"));
    const QRegularExpressionMatch match = numbered.match(reference);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

bool MarkdownRenderer::isRemoteImageUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            && !url.host().isEmpty();
}

QVariantList MarkdownRenderer::toVariantList(const QList<MarkdownSegment> &segments)
{
    static const QString kinds[] = { QStringLiteral("text"), QStringLiteral("code"),
                                     QStringLiteral("image") };
    QVariantList out;
    out.reserve(segments.size());
    for (const MarkdownSegment &segment : segments) {
        out.append(QVariantMap { { QStringLiteral("kind"), kinds[segment.block.kind] },
                                 { QStringLiteral("content"), segment.block.content },
                                 { QStringLiteral("language"), segment.language },
                                 { QStringLiteral("links"), segment.links },
                                 { QStringLiteral("open"), segment.open } });
    }
    return out;
}

QVariantList MarkdownRenderer::blocks(const QString &markdown) const
{
    // A whole message is shown without the indentation all its lines share: a text stored
    // indented (a report) is prose, not one code block.
    return toVariantList(segments(withoutCommonIndent(markdown), true));
}

QString MarkdownRenderer::linkAddress(const QStringList &links, const QString &reference) const
{
    const int index = linkIndex(reference);
    return index >= 0 && index < links.size() ? links.at(index) : QString();
}

QString MarkdownRenderer::imageSource(const QString &url) const
{
    if (!isRemoteImageUrl(QUrl(url)))
        return {};
    return QStringLiteral("image://remote/")
            + QString::fromLatin1(url.toUtf8().toBase64(QByteArray::Base64UrlEncoding
                                                         | QByteArray::OmitTrailingEquals));
}

QString MarkdownRenderer::highlightedCode(const QString &language, const QString &code,
                                          const QVariantMap &colors) const
{
    CodeHighlighter &highlighter = CodeHighlighter::instance();
    return CodeHighlighter::html(code, highlighter.tokens(language, code), colors);
}
