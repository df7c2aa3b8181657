/*
 * Builds the hostile inputs in memory from a few small generators, so that their sizes can be read
 * from the arguments. cases() joins each input with a name and a nesting limit for a test to loop
 * over. Each call builds all the strings anew, several of them about a megabyte long, so a caller
 * does well to keep the list.
 */
#pragma once

// Answers built to hurt a markdown renderer: deep nesting, a huge code block, a table with a
// thousand columns, runs of unclosed marks. tst_markdown_hostile_input holds the limits over
// them; bench_markdown gives the figures behind those limits.
#include <QList>
#include <QString>

namespace HostileMarkdown {

inline QString repeated(const QString &piece, int times)
{
    QString out;
    // Reserves the full length first, so the loop does not reallocate as it appends.
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Indents each item two spaces more than the one before: depth 3 gives indents of 0, 2 and 4. The
// text grows with the square of the depth; 1,000 levels take 999,000 spaces plus 7,000 other
// characters.
inline QString nestedByIndent(int depth)
{
    QString out;
    for (int i = 0; i < depth; ++i)
        out += QString(2 * i, u' ') + QStringLiteral("- item\n");
    return out;
}

// The header and the rule come on top of `rows`, so 0 rows still gives a table. Both must have the
// same number of cells, or a GitHub-style parser does not take the lines for a table.
inline QString wideTable(int columns, int rows)
{
    const QString header = QStringLiteral("|") + repeated(QStringLiteral(" h |"), columns) + u'\n';
    const QString rule = QStringLiteral("|") + repeated(QStringLiteral(":-:|"), columns) + u'\n';
    const QString row = QStringLiteral("|") + repeated(QStringLiteral(" c |"), columns) + u'\n';
    return header + rule + repeated(row, rows);
}

struct Case
{
    const char *name;
    QString markdown;
    int maxNesting; // the deepest quote or list that may be drawn; -1: not checked
};

inline QList<Case> cases()
{
    // 99 letters and a line break make 100 characters, so 10,000 such lines make the 1 MB blocks
    // below.
    const QString codeLine = repeated(QStringLiteral("x"), 99) + u'\n';
    // Where a limit is set it is 32, far below the depth of the source: 10,000 quote marks may
    // draw at most 32 quotes.
    return {
        { "10,000 nested quotes", repeated(QStringLiteral("> "), 10000) + QStringLiteral("deep"), 32 },
        { "10,000 nested quotes without spaces", repeated(QStringLiteral(">"), 10000) + QStringLiteral("x"), 32 },
        { "10,000 nested lists", repeated(QStringLiteral("- "), 10000) + QStringLiteral("deep"), 32 },
        { "10,000 nested ordered lists", repeated(QStringLiteral("1. "), 10000) + QStringLiteral("x"), -1 },
        { "1,000 lists nested by indentation", nestedByIndent(1000), 32 },
        { "quotes and lists interleaved 5,000 deep", repeated(QStringLiteral("> - "), 5000) + QStringLiteral("x"), 32 },
        { "1 MB code block", QStringLiteral("```cpp\n") + repeated(codeLine, 10000) + QStringLiteral("```\n"), -1 },
        { "1 MB code block never closed", QStringLiteral("```\n") + repeated(codeLine, 10000), -1 },
        { "1 MB single code line", QStringLiteral("```\n") + repeated(QStringLiteral("y"), 1 << 20) + QStringLiteral("\n```"), -1 },
        { "table with 1,000 columns", wideTable(1000, 50), -1 },
        { "table with 1,000 columns and one row", wideTable(1000, 0), -1 },
        { "100,000 unclosed brackets", repeated(QStringLiteral("["), 100000), -1 },
        { "50,000 unclosed emphasis marks", repeated(QStringLiteral("*a_ "), 50000), -1 },
        { "links nested 10,000 deep", repeated(QStringLiteral("[a"), 10000) + repeated(QStringLiteral("](b)"), 10000), -1 },
        { "20,000 code spans of growing ticks", repeated(QStringLiteral("`a``b"), 20000), -1 },
        { "50,000 unclosed html tags", repeated(QStringLiteral("<a "), 50000), -1 },
        { "10,000 code blocks in a deep quote",
          repeated(QStringLiteral("> "), 40) + repeated(QStringLiteral("```\nc\n```\n"), 10000), 32 },
        { "100,000 entities", repeated(QStringLiteral("&amp;&#1234;"), 100000), -1 },
    };
}

} // namespace HostileMarkdown
