#pragma once

#include "markdown_renderer.h"

#include <QList>
#include <QString>

// A run of the text that later text can no longer change, rendered once.
struct StreamedBlock
{
    qsizetype start = 0; // where it begins in the whole text
    qsizetype length = 0; // its source length, the blank lines that close it included
    QList<MarkdownSegment> segments;
};

// Markdown that arrives in pieces. It finds where the text splits into blocks that no later
// text can change, hands each such block out rendered exactly once, and renders only the open
// tail (everything after the last complete block) again when asked. Rendering the complete
// blocks and the tail one after the other draws what rendering the whole text would.
//
// A block is complete once a line follows it that must begin a new top-level block: a line at
// the left margin after a blank line that no list item can continue, or any line after a
// top-level fenced code block or heading. Open fences and the HTML blocks that run across blank
// lines (<pre>, <script>, comments, ...) hold every split back until they close.
//
// Work per piece is proportional to the piece: only lines completed by it are looked at.
class StreamingMarkdown
{
public:
    /// `numberLinks` as in MarkdownRenderer::segments().
    explicit StreamingMarkdown(bool numberLinks = true);

    void append(QStringView piece);
    void clear();
    /// Hands the complete blocks out again from the first (for a view that starts over).
    void rewind();

    const QString &text() const { return m_text; }
    /// Where the open tail begins: the end of the last complete block.
    qsizetype tailStart() const { return m_cuts.isEmpty() ? 0 : m_cuts.last(); }
    /// True when complete blocks wait to be taken.
    bool hasCompleteBlocks() const { return m_taken < m_cuts.size(); }
    /// The blocks completed since the last call (or since rewind()), rendered, in order.
    QList<StreamedBlock> takeCompleteBlocks();

    /// The tail as it is drawn now: the open tail, except that a table row still being typed
    /// does not show as a stray paragraph (a header waits for its delimiter row, and a delimiter
    /// row being typed draws the header as a table).
    QString tailSource() const;
    /// tailSource() rendered. A code block whose fence has not closed yet is marked open: its
    /// text still grows, so a view colours it only once it is complete.
    QList<MarkdownSegment> renderTail() const;
    /// True while a fenced code block has begun and its closing fence has not come.
    bool fenceOpen() const { return m_fenceLength > 0; }

private:
    void scanLine(qsizetype start, qsizetype end);
    bool insideVerbatim() const { return m_fenceLength > 0 || !m_htmlEnd.isEmpty(); }

    QString m_text;
    bool m_numberLinks;
    qsizetype m_lineStart = 0; // start of the line not yet complete
    QList<qsizetype> m_cuts; // ends of the complete blocks, ascending
    qsizetype m_taken = 0; // how many of m_cuts have been handed out

    // What the lines seen so far leave open.
    bool m_previousBlank = true;
    bool m_previousEndsBlock = false; // a top-level heading or closing fence
    QChar m_fenceChar;
    int m_fenceLength = 0; // 0: no open fence
    bool m_fenceAtMargin = false;
    QString m_htmlEnd; // what closes the open HTML block ("" when none)
};
