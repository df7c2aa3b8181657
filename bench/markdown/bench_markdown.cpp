// Rendering hostile answers: deep nesting, a 1 MB code block, a table with 1,000 columns, runs
// of unclosed marks. Reports the time per render and the size of what it wrote (chars_out) for
// the bubble's blocks and for the plain text a screen reader and "Copy as plain text" get.
// tst_markdown_hostile_input holds the limits; these are the figures behind them.
#include "markdown/markdown_plain_text.h"
#include "markdown/markdown_renderer.h"

#include <benchmark/benchmark.h>

#include <functional>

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
    return QStringLiteral("|") + repeated(QStringLiteral(" h |"), columns) + u'\n' + QStringLiteral("|")
            + repeated(QStringLiteral(":-:|"), columns) + u'\n'
            + repeated(QStringLiteral("|") + repeated(QStringLiteral(" c |"), columns) + u'\n', rows);
}

struct Case
{
    const char *name;
    std::function<QString()> make;
};

const Case kCases[] = {
    { "nested_quotes_10000", [] { return repeated(QStringLiteral("> "), 10000) + QStringLiteral("deep"); } },
    { "nested_lists_10000", [] { return repeated(QStringLiteral("- "), 10000) + QStringLiteral("deep"); } },
    { "lists_by_indent_1000", [] { return nestedByIndent(1000); } },
    { "code_block_1MB",
      [] { return QStringLiteral("```cpp\n") + repeated(repeated(QStringLiteral("x"), 99) + u'\n', 10000) + QStringLiteral("```\n"); } },
    { "code_line_1MB", [] { return QStringLiteral("```\n") + repeated(QStringLiteral("y"), 1 << 20) + QStringLiteral("\n```"); } },
    { "table_1000_columns_50_rows", [] { return wideTable(1000, 50); } },
    { "unclosed_brackets_100000", [] { return repeated(QStringLiteral("["), 100000); } },
    { "unclosed_emphasis_50000", [] { return repeated(QStringLiteral("*a_ "), 50000); } },
    { "nested_links_10000", [] { return repeated(QStringLiteral("[a"), 10000) + repeated(QStringLiteral("](b)"), 10000); } },
    { "code_blocks_10000_in_quote",
      [] { return repeated(QStringLiteral("> "), 40) + repeated(QStringLiteral("```\nc\n```\n"), 10000); } },
};

void renderBlocks(benchmark::State &state, const Case &c)
{
    const QString markdown = c.make();
    qsizetype out = 0;
    for (auto _ : state) {
        out = 0;
        for (const MarkdownBlock &b : MarkdownRenderer::render(markdown))
            out += b.content.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["chars_in"] = double(markdown.size());
    state.counters["chars_out"] = double(out);
}

void renderPlainText(benchmark::State &state, const Case &c)
{
    const QString markdown = c.make();
    qsizetype out = 0;
    for (auto _ : state) {
        out = MarkdownPlainText::fromMarkdown(markdown, MarkdownPlainText::CodeBlocks::Announced).size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["chars_in"] = double(markdown.size());
    state.counters["chars_out"] = double(out);
}

int registerAll()
{
    for (const Case &c : kCases) {
        benchmark::RegisterBenchmark((std::string("render/") + c.name).c_str(), renderBlocks, c)
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("plain_text/") + c.name).c_str(), renderPlainText, c)
                ->Unit(benchmark::kMillisecond);
    }
    return 0;
}
const int kRegistered = registerAll();
} // namespace

BENCHMARK_MAIN();
