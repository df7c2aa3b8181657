#include "streaming_blocks_model.h"

#include "markdown/streaming_markdown.h"

namespace {
const QLatin1String kLinkRef("<a href=\"#link-");

// A text block's numbered links count from 0; joined after a block that already has `offset`
// links, they count on from there.
QString renumberLinks(const QString &html, qsizetype offset)
{
    QString out;
    out.reserve(html.size() + 16);
    qsizetype from = 0;
    for (qsizetype at = html.indexOf(kLinkRef); at >= 0; at = html.indexOf(kLinkRef, from)) {
        const qsizetype digits = at + kLinkRef.size();
        qsizetype end = digits;
        while (end < html.size() && html.at(end).isDigit())
            ++end;
        out += QStringView(html).mid(from, digits - from);
        out += QString::number(QStringView(html).mid(digits, end - digits).toLongLong() + offset);
        from = end;
    }
    out += QStringView(html).mid(from);
    return out;
}
} // namespace

int StreamingBlocksModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size() + (m_openShown ? 1 : 0));
}

QVariant StreamingBlocksModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const bool open = index.row() == m_rows.size();
    switch (role) {
    case BlocksRole:
        return open ? m_openBlocks : m_rows.at(index.row()).blocks;
    case MarkdownRole: {
        if (!m_source)
            return QString();
        const qsizetype start = open ? m_groupStart : m_rows.at(index.row()).start;
        const qsizetype end = open ? m_source->text().size() : m_rows.at(index.row()).end;
        return m_source->text().mid(start, end - start);
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> StreamingBlocksModel::roleNames() const
{
    return { { BlocksRole, "blocks" }, { MarkdownRole, "markdown" } };
}

void StreamingBlocksModel::appendMerged(
    QList<MarkdownSegment> &into, const MarkdownSegment &segment) const
{
    // Neighbouring text blocks are one rich text, as the renderer makes them for the whole text;
    // a table stays a block of its own there (the only markup holding "<table": text is escaped).
    const auto isTable = [](const MarkdownSegment &s) { return s.block.content.contains(u"<table"); };
    if (segment.block.kind == MarkdownBlock::Text && !into.isEmpty()
        && into.last().block.kind == MarkdownBlock::Text && !isTable(segment) && !isTable(into.last())) {
        MarkdownSegment &last = into.last();
        last.block.content += segment.links.isEmpty() || last.links.isEmpty()
            ? segment.block.content
            : renumberLinks(segment.block.content, last.links.size());
        last.links += segment.links;
        return;
    }
    into.append(segment);
}

void StreamingBlocksModel::closeGroup()
{
    // A full row draws as the renderer draws its text, neighbouring text blocks joined.
    QList<MarkdownSegment> joined;
    for (const MarkdownSegment &segment : std::as_const(m_groupSegments))
        appendMerged(joined, segment);
    Row full { m_groupStart, m_groupEnd, MarkdownRenderer::toVariantList(joined) };
    const int row = int(m_rows.size());
    if (m_openShown) {
        // The open row keeps its place and now draws only its complete blocks.
        m_rows.append(std::move(full));
        m_openShown = false;
        Q_EMIT dataChanged(index(row), index(row));
    } else {
        beginInsertRows({}, row, row);
        m_rows.append(std::move(full));
        endInsertRows();
    }
    m_groupStart = m_groupEnd;
    m_groupSegments.clear();
    m_openBlocks.clear();
    m_drawnTail.clear();
}

void StreamingBlocksModel::update(StreamingMarkdown &markdown)
{
    m_source = &markdown;
    const bool grew = markdown.hasCompleteBlocks();
    for (const StreamedBlock &block : markdown.takeCompleteBlocks()) {
        if (m_groupSegments.isEmpty() && m_groupEnd == m_groupStart)
            m_groupStart = block.start;
        for (const MarkdownSegment &segment : block.segments)
            m_groupSegments.append(segment);
        m_groupEnd = block.start + block.length;
        if (m_groupEnd - m_groupStart >= kRowSource)
            closeGroup();
    }

    QString tail = markdown.tailSource();
    if (!grew && m_openShown && tail == m_drawnTail)
        return;
    // The tail's blocks stay apart from the complete ones before it, which thus keep their
    // drawing and layout; only the tail is laid out again. A full row joins them.
    QList<MarkdownSegment> open = m_groupSegments;
    if (!tail.isEmpty())
        open.append(markdown.renderTail());
    m_drawnTail = std::move(tail);
    if (open.isEmpty() && !m_openShown)
        return;
    m_openBlocks = MarkdownRenderer::toVariantList(open);
    const int row = int(m_rows.size());
    if (m_openShown) {
        Q_EMIT dataChanged(index(row), index(row));
    } else {
        beginInsertRows({}, row, row);
        m_openShown = true;
        endInsertRows();
    }
}

void StreamingBlocksModel::clear()
{
    // Without rows there is nothing for a view to drop.
    const bool shown = rowCount() > 0;
    if (shown)
        beginResetModel();
    m_source = nullptr;
    m_rows.clear();
    m_openShown = false;
    m_openBlocks.clear();
    m_groupStart = 0;
    m_groupEnd = 0;
    m_groupSegments.clear();
    m_drawnTail.clear();
    if (shown)
        endResetModel();
}
