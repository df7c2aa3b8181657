// Answers are untrusted and may be built to hurt: deep nesting, a huge code block, a table with
// a thousand columns, runs of unclosed marks. The renderer and the plain text must finish in
// bounded time with output in proportion to the input. The time budget is generous (a loaded
// shared machine); bench_markdown measures the real figures.
#include "markdown/markdown_plain_text.h"
#include "markdown/markdown_renderer.h"

#include <QElapsedTimer>
#include <QTest>

namespace {
QString repeated(const QString &piece, int times)
{
    QString out;
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

QString nestedByIndent(int depth)
{
    QString out;
    for (int i = 0; i < depth; ++i)
        out += QString(2 * i, u' ') + QStringLiteral("- item\n");
    return out;
}

QString wideTable(int columns, int rows)
{
    const QString header = QStringLiteral("|") + repeated(QStringLiteral(" h |"), columns) + u'\n';
    const QString rule = QStringLiteral("|") + repeated(QStringLiteral(":-:|"), columns) + u'\n';
    const QString row = QStringLiteral("|") + repeated(QStringLiteral(" c |"), columns) + u'\n';
    return header + rule + repeated(row, rows);
}

qsizetype renderedSize(const QList<MarkdownBlock> &blocks)
{
    qsizetype size = 0;
    for (const MarkdownBlock &b : blocks)
        size += b.content.size();
    return size;
}

int deepestNesting(const QList<MarkdownBlock> &blocks)
{
    int deepest = 0;
    for (const MarkdownBlock &b : blocks) {
        if (b.kind != MarkdownBlock::Text)
            continue;
        deepest = std::max<int>(deepest, int(b.content.count(QStringLiteral("<blockquote>"))));
        deepest = std::max<int>(deepest, int(b.content.count(QStringLiteral("<ul>"))));
    }
    return deepest;
}
} // namespace

class TestMarkdownHostileInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boundedTimeAndOutput_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("maxNesting"); // the deepest quote or list drawn, -1: not checked

        const QString codeLine = repeated(QStringLiteral("x"), 99) + u'\n';
        QTest::addRow("10,000 nested quotes") << repeated(QStringLiteral("> "), 10000) + QStringLiteral("deep") << 32;
        QTest::addRow("10,000 nested quotes without spaces") << repeated(QStringLiteral(">"), 10000) + QStringLiteral("x") << 32;
        QTest::addRow("10,000 nested lists") << repeated(QStringLiteral("- "), 10000) + QStringLiteral("deep") << 32;
        QTest::addRow("10,000 nested ordered lists") << repeated(QStringLiteral("1. "), 10000) + QStringLiteral("x") << -1;
        QTest::addRow("1,000 lists nested by indentation") << nestedByIndent(1000) << 32;
        QTest::addRow("quotes and lists interleaved 5,000 deep") << repeated(QStringLiteral("> - "), 5000) + QStringLiteral("x") << 32;
        QTest::addRow("1 MB code block") << QStringLiteral("```cpp\n") + repeated(codeLine, 10000) + QStringLiteral("```\n") << -1;
        QTest::addRow("1 MB code block never closed") << QStringLiteral("```\n") + repeated(codeLine, 10000) << -1;
        QTest::addRow("1 MB single code line") << QStringLiteral("```\n") + repeated(QStringLiteral("y"), 1 << 20) + QStringLiteral("\n```") << -1;
        QTest::addRow("table with 1,000 columns") << wideTable(1000, 50) << -1;
        QTest::addRow("table with 1,000 columns and one row") << wideTable(1000, 0) << -1;
        QTest::addRow("100,000 unclosed brackets") << repeated(QStringLiteral("["), 100000) << -1;
        QTest::addRow("50,000 unclosed emphasis marks") << repeated(QStringLiteral("*a_ "), 50000) << -1;
        QTest::addRow("links nested 10,000 deep") << repeated(QStringLiteral("[a"), 10000) + repeated(QStringLiteral("](b)"), 10000) << -1;
        QTest::addRow("20,000 code spans of growing ticks") << repeated(QStringLiteral("`a``b"), 20000) << -1;
        QTest::addRow("50,000 unclosed html tags") << repeated(QStringLiteral("<a "), 50000) << -1;
        QTest::addRow("10,000 code blocks in a deep quote")
                << repeated(QStringLiteral("> "), 40) + repeated(QStringLiteral("```\nc\n```\n"), 10000) << 32;
        QTest::addRow("100,000 entities") << repeated(QStringLiteral("&amp;&#1234;"), 100000) << -1;
    }
    void boundedTimeAndOutput()
    {
        QFETCH(QString, markdown);
        QFETCH(int, maxNesting);
        constexpr qint64 kBudgetMs = 10000; // generous: well above a loaded machine's figure
        // In proportion to the input: the rich text spends at most some 70 characters of markup
        // on a piece as short as "`a`", the plain text a list marker's indentation on "- ".
        const qsizetype renderedLimit = 40 * markdown.size() + 4096;
        const qsizetype plainLimit = 10 * markdown.size() + 4096;

        QElapsedTimer timer;
        timer.start();
        const QList<MarkdownBlock> blocks = MarkdownRenderer::render(markdown);
        const qint64 renderMs = timer.restart();
        const QVariantList forBubble = MarkdownRenderer().blocks(markdown);
        const qint64 bubbleMs = timer.restart();
        const QString plain = MarkdownPlainText::fromMarkdown(markdown, MarkdownPlainText::CodeBlocks::Announced);
        const qint64 plainMs = timer.elapsed();

        QVERIFY2(renderMs < kBudgetMs, qPrintable(QStringLiteral("render took %1 ms").arg(renderMs)));
        QVERIFY2(bubbleMs < kBudgetMs, qPrintable(QStringLiteral("blocks took %1 ms").arg(bubbleMs)));
        QVERIFY2(plainMs < kBudgetMs, qPrintable(QStringLiteral("plain text took %1 ms").arg(plainMs)));
        QVERIFY(!blocks.isEmpty());
        QVERIFY2(renderedSize(blocks) <= renderedLimit,
                 qPrintable(QStringLiteral("rendered %1 characters from %2").arg(renderedSize(blocks)).arg(markdown.size())));
        QCOMPARE(forBubble.size(), blocks.size());
        QVERIFY2(plain.size() <= plainLimit,
                 qPrintable(QStringLiteral("plain text %1 characters from %2").arg(plain.size()).arg(markdown.size())));
        QVERIFY(!plain.isEmpty());
        if (maxNesting >= 0)
            QVERIFY2(deepestNesting(blocks) <= maxNesting,
                     qPrintable(QStringLiteral("drawn %1 levels deep").arg(deepestNesting(blocks))));
    }

    // What is deeper than the drawn nesting is still shown: the text, not the markup, is capped.
    void deepContentStaysVisible()
    {
        const QString markdown = repeated(QStringLiteral("> "), 100) + QStringLiteral("the **end**");
        const QList<MarkdownBlock> blocks = MarkdownRenderer::render(markdown);
        QCOMPARE(blocks.size(), 1);
        QVERIFY(blocks.at(0).content.contains(QStringLiteral("the <b>end</b>")));
        QCOMPARE(blocks.at(0).content.count(QStringLiteral("<blockquote>")), 32);
        QCOMPARE(blocks.at(0).content.count(QStringLiteral("</blockquote>")), 32);
        QCOMPARE(MarkdownPlainText::fromMarkdown(markdown), QStringLiteral("the end"));
    }
};

QTEST_GUILESS_MAIN(TestMarkdownHostileInput)
#include "tst_markdown_hostile_input.moc"
