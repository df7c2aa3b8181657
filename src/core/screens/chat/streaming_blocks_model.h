#pragma once

#include "markdown/markdown_renderer.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariantList>

class StreamingMarkdown;

// The rows of the live answer's bubble. Complete blocks are gathered into rows of a few KB of
// source, so that a long answer has a hundred rows or so rather than thousands of tiny ones; once
// a row is full it never changes again. Rows are only ever appended, and only the last row (the
// one still filling, with the open tail drawn after its complete blocks) changes on an update.
// A full row joins neighbouring text blocks into one rich text, as the renderer does for a whole
// text; while a row fills, each block is drawn apart, so that a new block adds an item and leaves
// the others (and their layout) as they are.
class StreamingBlocksModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        BlocksRole
        = Qt::UserRole + 1, ///< "blocks": the row drawn, as MarkdownRenderer::blocks() gives it
        MarkdownRole, ///< "markdown": the row's source text
    };

    /// A row holds at least this much source before it is closed (unless the answer ends).
    static constexpr qsizetype kRowSource = 4096;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Brings the rows up to the text of `markdown`: new complete blocks are added to the last
    /// row (closing it and opening another when it is full) and the open tail is drawn again.
    /// `markdown` must stay alive until the next update() or clear().
    void update(StreamingMarkdown &markdown);
    /// No rows (a model reset); forgets the text.
    void clear();

private:
    struct Row
    {
        qsizetype start = 0;
        qsizetype end = 0;
        QVariantList blocks;
    };
    void closeGroup();
    void appendMerged(QList<MarkdownSegment> &into, const MarkdownSegment &segment) const;

    const StreamingMarkdown *m_source = nullptr;
    QList<Row> m_rows; // the full rows, never changed again
    bool m_openShown = false; // the open row is the last row of the model
    QVariantList m_openBlocks; // what the open row draws
    qsizetype m_groupStart = 0; // the open row's complete blocks: where they start
    qsizetype m_groupEnd = 0; // ... and end
    QList<MarkdownSegment> m_groupSegments;
    QString m_drawnTail; // the tail source the open row draws
};
