#include "streaming_markdown.h"

namespace {
bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Columns of leading white space (a tab counts as four, enough to tell 0-3 from more).
int indentOf(QStringView line)
{
    int indent = 0;
    for (QChar c : line) {
        if (c == QLatin1Char(' '))
            ++indent;
        else if (c == QLatin1Char('\t'))
            indent += 4;
        else
            break;
    }
    return indent;
}

qsizetype leadingSpaces(QStringView line)
{
    qsizetype n = 0;
    while (n < line.size() && isSpace(line.at(n)))
        ++n;
    return n;
}

bool isBlank(QStringView line)
{
    return leadingSpaces(line) == line.size();
}

// A bullet ("-", "+", "*") or an ordered marker ("1." or "1)") followed by white space or the
// end of the line: such a line may continue a list above it, even across blank lines.
bool startsListItem(QStringView line)
{
    if (line.isEmpty())
        return false;
    qsizetype i = 0;
    const QChar first = line.at(0);
    if (first == QLatin1Char('-') || first == QLatin1Char('+') || first == QLatin1Char('*')) {
        i = 1;
    } else {
        while (i < line.size() && i < 9 && line.at(i).isDigit())
            ++i;
        if (i == 0 || i >= line.size()
            || (line.at(i) != QLatin1Char('.') && line.at(i) != QLatin1Char(')')))
            return false;
        ++i;
    }
    return i == line.size() || isSpace(line.at(i));
}

bool startsHeading(QStringView text)
{
    qsizetype n = 0;
    while (n < text.size() && text.at(n) == QLatin1Char('#'))
        ++n;
    return n >= 1 && n <= 6 && (n == text.size() || isSpace(text.at(n)));
}

// What ends an HTML block that may run across blank lines ("" when `text`, the line without
// its indentation, opens none or closes it on the same line).
QString htmlBlockEnd(QStringView text)
{
    struct Opener
    {
        QLatin1String open;
        QLatin1String close;
        bool tag; // a tag name: white space, '>' or the line's end must follow
    };
    static const Opener openers[] = {
        { QLatin1String("<pre"), QLatin1String("</pre>"), true },
        { QLatin1String("<script"), QLatin1String("</script>"), true },
        { QLatin1String("<style"), QLatin1String("</style>"), true },
        { QLatin1String("<textarea"), QLatin1String("</textarea>"), true },
        { QLatin1String("<!--"), QLatin1String("-->"), false },
        { QLatin1String("<?"), QLatin1String("?>"), false },
        { QLatin1String("<![CDATA["), QLatin1String("]]>"), false },
    };
    for (const Opener &o : openers) {
        if (!text.startsWith(o.open, Qt::CaseInsensitive))
            continue;
        const QStringView rest = text.mid(o.open.size());
        if (o.tag && !rest.isEmpty() && !isSpace(rest.at(0)) && rest.at(0) != QLatin1Char('>'))
            continue;
        return rest.contains(o.close, Qt::CaseInsensitive) ? QString() : QString(o.close);
    }
    // A declaration such as <!DOCTYPE html> ends at the next '>'.
    if (text.size() >= 3 && text.startsWith(QLatin1String("<!")) && text.at(2).isLetter())
        return text.mid(2).contains(QLatin1Char('>')) ? QString() : QStringLiteral(">");
    return {};
}

bool isPipeRow(QStringView line)
{
    const qsizetype n = leadingSpaces(line);
    return n <= 3 && n < line.size() && line.at(n) == QLatin1Char('|');
}

bool isDelimiterSoFar(QStringView line)
{
    for (QChar c : line) {
        if (c != QLatin1Char('|') && c != QLatin1Char('-') && c != QLatin1Char(':') && !isSpace(c))
            return false;
    }
    return true;
}

int cellCount(QStringView row)
{
    row = row.trimmed();
    if (row.startsWith(QLatin1Char('|')))
        row = row.mid(1);
    if (row.endsWith(QLatin1Char('|')) && !row.endsWith(QLatin1String("\\|")))
        row.chop(1);
    int cells = 1;
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (row.at(i) == QLatin1Char('\\'))
            ++i;
        else if (row.at(i) == QLatin1Char('|'))
            ++cells;
    }
    return cells;
}

QStringView withoutCarriageReturn(QStringView line)
{
    return line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line;
}
} // namespace

StreamingMarkdown::StreamingMarkdown(bool numberLinks)
    : m_numberLinks(numberLinks)
{ }

void StreamingMarkdown::append(QStringView piece)
{
    const qsizetype from = m_text.size();
    m_text.append(piece);
    for (qsizetype i = from; i < m_text.size(); ++i) {
        if (m_text.at(i) != QLatin1Char('\n'))
            continue;
        scanLine(m_lineStart, i);
        m_lineStart = i + 1;
    }
}

void StreamingMarkdown::clear()
{
    *this = StreamingMarkdown(m_numberLinks);
}

void StreamingMarkdown::rewind()
{
    m_taken = 0;
}

void StreamingMarkdown::scanLine(qsizetype start, qsizetype end)
{
    const QStringView line = withoutCarriageReturn(QStringView(m_text).mid(start, end - start));
    const bool blank = isBlank(line);
    const int indent = indentOf(line);

    if (m_fenceLength > 0) {
        if (indent <= 3) {
            const QStringView text = line.mid(leadingSpaces(line));
            qsizetype run = 0;
            while (run < text.size() && text.at(run) == m_fenceChar)
                ++run;
            if (run >= m_fenceLength && isBlank(text.mid(run))) {
                m_fenceLength = 0;
                m_previousBlank = false;
                m_previousEndsBlock = m_fenceAtMargin;
            }
        }
        return;
    }
    if (!m_htmlEnd.isEmpty()) {
        if (line.contains(m_htmlEnd, Qt::CaseInsensitive))
            m_htmlEnd.clear();
        m_previousBlank = false;
        m_previousEndsBlock = false;
        return;
    }

    if (!blank && start > tailStart()
        && (m_previousEndsBlock || (m_previousBlank && indent == 0 && !startsListItem(line))))
        m_cuts.append(start);

    m_previousBlank = blank;
    m_previousEndsBlock = false;
    if (blank || indent > 3)
        return;
    const QStringView text = line.mid(leadingSpaces(line));
    if (text.startsWith(QLatin1String("```")) || text.startsWith(QLatin1String("~~~"))) {
        const QChar fence = text.at(0);
        qsizetype run = 0;
        while (run < text.size() && text.at(run) == fence)
            ++run;
        // A backtick fence's info string holds no backtick (else the line is inline code).
        if (fence == QLatin1Char('~') || !text.mid(run).contains(QLatin1Char('`'))) {
            m_fenceChar = fence;
            m_fenceLength = int(run);
            m_fenceAtMargin = indent == 0;
        }
        return;
    }
    if (startsHeading(text)) {
        m_previousEndsBlock = indent == 0;
        return;
    }
    if (text.startsWith(QLatin1Char('<')))
        m_htmlEnd = htmlBlockEnd(text);
}

QList<StreamedBlock> StreamingMarkdown::takeCompleteBlocks()
{
    QList<StreamedBlock> out;
    for (; m_taken < m_cuts.size(); ++m_taken) {
        const qsizetype start = m_taken == 0 ? 0 : m_cuts.at(m_taken - 1);
        const qsizetype length = m_cuts.at(m_taken) - start;
        out.append({ start, length,
            MarkdownRenderer::segments(m_text.mid(start, length), m_numberLinks) });
    }
    return out;
}

QString StreamingMarkdown::tailSource() const
{
    const qsizetype start = tailStart();
    QString tail = m_text.mid(start);
    if (insideVerbatim())
        return tail;

    // The last line (empty when the text ends with a line break) and the two before it.
    const QStringView view(tail);
    const qsizetype lastStart = view.lastIndexOf(QLatin1Char('\n')) + 1;
    const QStringView last = view.mid(lastStart);
    auto lineBefore = [&view](qsizetype lineStart, qsizetype *before) -> QStringView {
        if (lineStart == 0) {
            *before = -1;
            return {};
        }
        *before = lineStart < 2 ? 0 : view.lastIndexOf(QLatin1Char('\n'), lineStart - 2) + 1;
        return withoutCarriageReturn(view.mid(*before, lineStart - 1 - *before));
    };
    qsizetype previousStart = -1;
    const QStringView previous = lineBefore(lastStart, &previousStart);

    if (last.isEmpty()) {
        // A finished row that may be a table's header: its delimiter row is still to come.
        qsizetype earlierStart = -1;
        const QStringView earlier
            = previousStart >= 0 ? lineBefore(previousStart, &earlierStart) : QStringView();
        if (previousStart >= 0 && isPipeRow(previous) && !isPipeRow(earlier))
            tail.truncate(previousStart);
        return tail;
    }
    if (!isPipeRow(last))
        return tail;
    const bool previousIsRow = previousStart >= 0 && isPipeRow(previous);
    if (!isDelimiterSoFar(last)) {
        // A row being typed below a table shows at once; one that may become a header waits.
        if (!previousIsRow)
            tail.truncate(lastStart);
        return tail;
    }
    qsizetype earlierStart = -1;
    const QStringView earlier
        = previousIsRow ? lineBefore(previousStart, &earlierStart) : QStringView();
    if (previousIsRow && !isPipeRow(earlier)) {
        // The header's delimiter row is being typed: draw the header as a table already.
        QString delimiter = QStringLiteral("|");
        for (int i = cellCount(previous); i > 0; --i)
            delimiter += QStringLiteral("---|");
        tail.truncate(lastStart);
        tail += delimiter;
        return tail;
    }
    tail.truncate(lastStart);
    return tail;
}

QList<MarkdownSegment> StreamingMarkdown::renderTail() const
{
    const QString source = tailSource();
    if (source.isEmpty())
        return {};
    QList<MarkdownSegment> segments = MarkdownRenderer::segments(source, m_numberLinks);
    // An open fence runs to the end of the text, so its block is the last one. A fence whose
    // opening line is still being typed has begun one too.
    const QStringView partial = QStringView(m_text).mid(m_lineStart).trimmed();
    const bool opening = !insideVerbatim()
        && (partial.startsWith(QLatin1String("```")) || partial.startsWith(QLatin1String("~~~")));
    if ((fenceOpen() || opening) && !segments.isEmpty()
        && segments.last().block.kind == MarkdownBlock::Code)
        segments.last().open = true;
    return segments;
}
