// Rendering hostile answers: deep nesting, a 1 MB code block, a table with 1,000 columns, runs
// of unclosed marks. Reports the time per render and the size of what it wrote (chars_out) for
// the bubble's blocks and for the plain text a screen reader and "Copy as plain text" get.
// The cases are tst_markdown_hostile_input's (tests/support/hostile_markdown.h), which holds the
// limits; these are the figures behind them.
#include "markdown/markdown_plain_text.h"
#include "markdown/markdown_renderer.h"
#include "hostile_markdown.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {
using HostileMarkdown::Case;

// A benchmark name without the spaces and commas of the test's row names.
std::string benchmarkName(const char *name)
{
    std::string out = name;
    std::erase(out, ',');
    std::replace(out.begin(), out.end(), ' ', '_');
    return out;
}

void renderBlocks(benchmark::State &state, const Case &c)
{
    const QString &markdown = c.markdown;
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
    const QString &markdown = c.markdown;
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
    for (const Case &c : HostileMarkdown::cases()) {
        benchmark::RegisterBenchmark(("render/" + benchmarkName(c.name)).c_str(), renderBlocks, c)
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("plain_text/" + benchmarkName(c.name)).c_str(), renderPlainText, c)
                ->Unit(benchmark::kMillisecond);
    }
    return 0;
}
const int kRegistered = registerAll();
} // namespace

BENCHMARK_MAIN();
