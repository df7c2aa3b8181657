// Answers are untrusted and may be built to hurt: deep nesting, a huge code block, a table with
// a thousand columns, runs of unclosed marks. The renderer and the plain text must finish in
// bounded time with output in proportion to the input. The time budget is generous (a loaded
// shared machine); bench_markdown measures the real figures.
#include "markdown/markdown_plain_text.h"
#include "markdown/markdown_renderer.h"
#include "hostile_markdown.h"

#include <QElapsedTimer>
#include <QTest>

namespace {
using HostileMarkdown::repeated;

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

        for (const HostileMarkdown::Case &c : HostileMarkdown::cases())
            QTest::addRow("%s", c.name) << c.markdown << c.maxNesting;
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
