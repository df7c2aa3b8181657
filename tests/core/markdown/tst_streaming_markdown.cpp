// Markdown fed in pieces: where it splits into complete blocks, that no split changes what is
// drawn (for the text so far and for the whole text), and how an unfinished table row shows.
#include "markdown/markdown_renderer.h"
#include "markdown/streaming_markdown.h"

#include <QTest>

namespace {
// The drawing of a list of segments: neighbouring text blocks run together (the renderer joins
// them into one rich text anyway), each code or image block stands alone.
QString drawn(const QList<MarkdownSegment> &segments)
{
    // The separator makes block borders visible in the comparison: text, code, text gives three
    // parts, while two text segments "a" and "b" in a row give the single part "text: ab".
    QStringList parts;
    bool lastIsText = false;
    for (const MarkdownSegment &s : segments) {
        // The "text: " label goes only on the first segment of a run. A paragraph split into two
        // segments by streaming then gives the same string as the same text rendered in one go.
        if (s.block.kind == MarkdownBlock::Text) {
            if (lastIsText)
                parts.last() += s.block.content;
            else
                parts.append(QStringLiteral("text: ") + s.block.content);
            lastIsText = true;
            continue;
        }
        // Text that follows a code or image block has to start a new part, or it would be glued
        // onto the block before it.
        lastIsText = false;
        // The language is part of the string, so a split that loses the word after the fence shows
        // as a difference. The open mark is not part of it; openCodeBlocks() checks that
        // separately.
        parts.append(s.block.kind == MarkdownBlock::Code
                ? QStringLiteral("code[%1]: %2").arg(s.language, s.block.content)
                : QStringLiteral("image: ") + s.block.content);
    }
    return parts.join(QStringLiteral("\n----\n"));
}

// The reference for the streaming tests: the renderer gets the text in one piece, with no
// StreamingMarkdown in between.
QString drawnWhole(const QString &markdown)
{
    return drawn(MarkdownRenderer::segments(markdown, false));
}

// The kept blocks and the open tail, drawn one after the other.
QString drawnStreamed(StreamingMarkdown &md, QList<MarkdownSegment> &kept, bool rawTail = false)
{
    // Taking blocks removes them from md, so a caller must pass the same kept list on each call.
    // With a fresh list the blocks taken earlier would be missing from the drawing.
    for (StreamedBlock &block : md.takeCompleteBlocks())
        kept.append(block.segments);
    QList<MarkdownSegment> all = kept;
    // renderTail() may hide or complete an unfinished table row, which a plain rendering of the
    // same text does not do. The raw tail skips that adjustment, so it can be compared with
    // drawnWhole() at any point of the stream.
    all.append(rawTail ? MarkdownRenderer::segments(md.text().mid(md.tailStart()), false)
                       : md.renderTail());
    return drawn(all);
}

// Puts different kinds of block next to each other, including cases where a blank line does not
// end a block: the third list item, the function body in the fence and the two pieces of indented
// code.
const char *const kAnswer = "# Title\n"
                            "Intro with a [link](https://example.org/a) and **bold** text.\n"
                            "\n"
                            "## Steps\n"
                            "\n"
                            "1. first\n"
                            "2. second\n"
                            "   - nested *one*\n"
                            "   - nested two\n"
                            "\n"
                            "3. third, loose\n"
                            "\n"
                            "Text after the list.\n"
                            "\n"
                            "```python\n"
                            "def f():\n"
                            "\n"
                            "    return 1\n"
                            "```\n"
                            "Right after the fence.\n"
                            "\n"
                            "| Name | Value |\n"
                            "|:-----|------:|\n"
                            "| a    | 1     |\n"
                            "| `b`  | 2     |\n"
                            "\n"
                            "> quoted\n"
                            "> more\n"
                            "\n"
                            "> another quote\n"
                            "\n"
                            "~~~\n"
                            "tilde ``` inside\n"
                            "~~~\n"
                            "\n"
                            "    indented code\n"
                            "\n"
                            "    still code\n"
                            "\n"
                            "---\n"
                            "The end, see <https://example.com>.\n";
} // namespace

// Texts of every kind of block, as a table.
void addTexts()
{
    // The column name must match the variable in QFETCH of both tests that use this table.
    QTest::addColumn<QString>("markdown");
    QTest::addRow("paragraphs") << QStringLiteral(
        "One line\nsame paragraph.\n\nSecond *one*.\n\n\nThird.");
    // The line "Setext" turns into a heading only when "===" arrives below it, so its kind is not
    // settled when its own line ends.
    QTest::addRow("headings") << QStringLiteral(
        "# One\ntext\n## Two\n\nSetext\n===\nmore\n\n### Three");
    // Whether a blank line ends the list depends on the line after it: "After" ends the first
    // list, while "* d loose" continues the second.
    QTest::addRow("list") << QStringLiteral(
        "Intro\n\n- a\n- b\n\nAfter\n\n* c\n\n* d loose\n\nEnd");
    // "a1 continued" follows a blank line but is indented four spaces, so it still belongs to the
    // inner item.
    QTest::addRow("nested list") << QStringLiteral(
        "- a\n  - a1\n\n    a1 continued\n  - a2\n- b\n\nDone.");
    // In CommonMark a change from "2." to "10)" starts a new list, although both are numbered
    // items.
    QTest::addRow("ordered list") << QStringLiteral(
        "1. one\n\n2. two\n\n10) ten\n\nNot a list: 2024 was long.");
    QTest::addRow("fence with language")
        << QStringLiteral("Code:\n\n```cpp\nint a;\n\nint b;\n```\nAfter.");
    QTest::addRow("fence without language")
        << QStringLiteral("```\nplain\n\n\nblank lines\n```\n\nAfter.");
    // A fence closes only with a run at least as long as the one that opened it, so the three
    // backticks inside are content and the blank line after them is still code.
    QTest::addRow("long fence") << QStringLiteral("````md\n```\ninner\n```\n\ntext\n````\nout");
    QTest::addRow("fence in a list item")
        << QStringLiteral("- a\n\n  ```\n  x\n\n  ```\n  more\n\nEnd");
    QTest::addRow("tilde fence") << QStringLiteral("~~~\n```\n\nx\n~~~\n\nz");
    QTest::addRow("table") << QStringLiteral(
        "Intro\n\n| a | b |\n|---|:-:|\n| 1 | 2 |\n| 3 | 4 |\n\nAfter.");
    // The table starts right below a heading with no blank line, and "lazy" stands directly under
    // a row without any pipe.
    QTest::addRow("table after heading")
        << QStringLiteral("## T\n| a |\n|---|\n| 1 |\nlazy\n\nEnd");
    // "lazy" continues the quoted paragraph without a marker, and the bare ">" is a blank line
    // inside the second quote, not its end.
    QTest::addRow("quotes") << QStringLiteral("> a\nlazy\n\n> b\n>\n> c\n\nd");
    QTest::addRow("links") << QStringLiteral(
        "[one](https://a.example) and [two](https://b.example \"t\")\n\n"
        "<https://c.example> www.d.example\n\n![pic](https://e.example/p.png) end");
    QTest::addRow("indented code") << QStringLiteral("    code\n\n    more\n\ntext\n\n    again");
    // Blank lines do not end these two HTML blocks; the closing tag and the end of the comment do.
    QTest::addRow("html pre") << QStringLiteral(
        "<pre>\n  a\n\n  b\n</pre>\n\ntext\n\n<!-- c\n\n-->\n\nz");
    // Cuts also fall between the carriage return and the line feed, so a lone carriage return at
    // the end of a piece must not count as a finished line ending of its own.
    QTest::addRow("crlf") << QStringLiteral(
        "One\r\n\r\n- a\r\n- b\r\n\r\n```\r\nx\r\n\r\n```\r\nEnd");
    QTest::addRow("answer") << QString::fromUtf8(kAnswer);
}

// The first two tests check general properties over the texts of addTexts(); the others pin exact
// split positions, the adjusted tail source, drawings and open marks for small inputs.
class TestStreamingMarkdown : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void anyCutDrawsTheWhole_data() { addTexts(); }

    // Fed in two pieces cut anywhere, the kept blocks and the tail draw the whole text.
    void anyCutDrawsTheWhole()
    {
        QFETCH(QString, markdown);
        const QString expected = drawnWhole(markdown);
        // Both ends are included, so one of the two pieces can be empty. A text of 4 characters is
        // tried with 5 cuts, 0 to 4.
        for (qsizetype cut = 0; cut <= markdown.size(); ++cut) {
            StreamingMarkdown md(false);
            QList<MarkdownSegment> kept;
            md.append(QStringView(markdown).left(cut));
            // The returned drawing is not needed here. The call takes the blocks that are complete
            // so far and renders the tail in mid-stream, and neither may disturb what the second
            // piece leads to.
            drawnStreamed(md, kept);
            md.append(QStringView(markdown).mid(cut));
            const QString got = drawnStreamed(md, kept, true);
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("cut at %1:\n%2\n==== expected ====\n%3")
                                     .arg(cut)
                                     .arg(got, expected)));
        }
    }

    // Fed one character at a time: after every character, every split made so far holds for the
    // text so far and for the whole text, and the blocks handed out never come back.
    void everySplitHolds_data() { addTexts(); }
    void everySplitHolds()
    {
        QFETCH(QString, markdown);
        const QString whole = drawnWhole(markdown);
        StreamingMarkdown md(false);
        QList<MarkdownSegment> kept;
        // A split at 0 leaves everything in the tail and divides nothing, so it needs no check.
        qsizetype checkedSplit = 0;
        for (qsizetype n = 1; n <= markdown.size(); ++n) {
            // n counts the characters fed including this one, so the new character is at index n -
            // 1.
            md.append(QStringView(markdown).mid(n - 1, 1));
            const QString prefix = markdown.left(n);
            const QString got = drawnStreamed(md, kept, true);
            if (got != drawnWhole(prefix))
                QFAIL(qPrintable(QStringLiteral("after %1 characters:\n%2").arg(n).arg(got)));
            // drawnStreamed() has just taken what was complete, so nothing may be left waiting.
            QVERIFY(!md.hasCompleteBlocks());
            const qsizetype split = md.tailStart();
            // The split may stay or move forward. Moving back would put text that was already
            // handed out into the tail again and draw it twice.
            QVERIFY(split >= checkedSplit);
            // Agreement with the text so far is not enough, because later text can change what
            // came before: a second item after a blank line makes "- a" part of a loose list. Both
            // sides of each new split are therefore rendered separately and compared with the
            // whole text.
            if (split != checkedSplit) {
                const QString joined = drawn(MarkdownRenderer::segments(markdown.left(split), false)
                    + MarkdownRenderer::segments(markdown.mid(split), false));
                if (joined != whole)
                    QFAIL(qPrintable(
                        QStringLiteral("split at %1 changes the whole text").arg(split)));
                checkedSplit = split;
            }
        }
    }

    void splits_data()
    {
        // The blocks column lists the source of the complete blocks only; what is missing from it
        // must still be in the tail.
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("blocks");
        // The blank line belongs to the block before it. "c" has nothing after it that could end
        // it, so it is not listed.
        QTest::addRow("paragraphs")
            << QStringLiteral("a\n\nb\n\nc\n") << QStringList { "a\n\n", "b\n\n" };
        // Until its line ends, "b" could still grow into something that belongs to the block
        // above, so even "a" is not handed out.
        QTest::addRow("not before the first line of the next yet")
            << QStringLiteral("a\n\nb") << QStringList {};
        // The unindented line "c" ends the list, and both items come out as one block.
        QTest::addRow("loose list stays open")
            << QStringLiteral("- a\n\n- b\n\nc\n") << QStringList { "- a\n\n- b\n\n" };
        QTest::addRow("ordered loose list stays open")
            << QStringLiteral("1. a\n\n2. b\n") << QStringList {};
        QTest::addRow("indented continuation")
            << QStringLiteral("- a\n\n  more\n\nb\n") << QStringList { "- a\n\n  more\n\n" };
        // The closing fence ends the block by itself; no blank line is needed before "z".
        QTest::addRow("blank lines inside a fence")
            << QStringLiteral("```\nx\n\ny\n```\nz\n") << QStringList { "```\nx\n\ny\n```\n" };
        QTest::addRow("unclosed fence") << QStringLiteral("```js\nx\n\ny\n\nz\n") << QStringList {};
        QTest::addRow("short closing run") << QStringLiteral("````\nx\n```\n\ny\n````\n\nz\n")
                                           << QStringList { "````\nx\n```\n\ny\n````\n\n" };
        // Four spaces of indentation make the backticks content rather than a closing fence, so
        // the block is still open at the end.
        QTest::addRow("indented closing run is code")
            << QStringLiteral("```\nx\n    ```\n\ny\n") << QStringList {};
        // The info string of a backtick fence may not contain a backtick, so this line is an
        // ordinary paragraph and the blank line ends it.
        QTest::addRow("backticks in info string")
            << QStringLiteral("``` a ` b\n\nc\n") << QStringList { "``` a ` b\n\n" };
        QTest::addRow("tilde fence holds backticks") << QStringLiteral("~~~\na\n\n```\nb\n~~~\nc\n")
                                                     << QStringList { "~~~\na\n\n```\nb\n~~~\n" };
        // A heading is complete with its own line, while "#tag" below lacks the space and runs on
        // as a paragraph with the next line.
        QTest::addRow("heading") << QStringLiteral("# H\ntext\n") << QStringList { "# H\n" };
        QTest::addRow("hash without space") << QStringLiteral("#tag\ntext\n") << QStringList {};
        QTest::addRow("pre block") << QStringLiteral("<pre>\na\n\nb\n</pre>\n\nc\n")
                                   << QStringList { "<pre>\na\n\nb\n</pre>\n\n" };
        QTest::addRow("comment") << QStringLiteral("<!--\n\nx\n\n-->\n\nc\n")
                                 << QStringList { "<!--\n\nx\n\n-->\n\n" };
        QTest::addRow("indented code") << QStringLiteral("    code\n\n    more\n\nx\n")
                                       << QStringList { "    code\n\n    more\n\n" };
        QTest::addRow("quotes") << QStringLiteral("> q\n\n> r\n") << QStringList { "> q\n\n" };
        QTest::addRow("table") << QStringLiteral("| a |\n|---|\n| 1 |\n\nNext\n")
                               << QStringList { "| a |\n|---|\n| 1 |\n\n" };
        QTest::addRow("thematic break")
            << QStringLiteral("a\n\n---\n\nb\n") << QStringList { "a\n\n", "---\n\n" };
    }

    void splits()
    {
        QFETCH(QString, markdown);
        QFETCH(QStringList, blocks);
        StreamingMarkdown md(false);
        md.append(markdown);
        QStringList got;
        // start and length refer to the whole text fed so far, not to the tail. In the
        // "paragraphs" row the second block has start 3 and length 3, which cuts out "b\n\n".
        for (const StreamedBlock &block : md.takeCompleteBlocks())
            got.append(markdown.mid(block.start, block.length));
        QCOMPARE(got, blocks);
        // A second take brings nothing new, yet after rewind() the same number of blocks can be
        // taken again without feeding the text once more.
        QVERIFY(md.takeCompleteBlocks().isEmpty());
        md.rewind();
        QCOMPARE(md.takeCompleteBlocks().size(), blocks.size());
    }

    void unfinishedTable_data()
    {
        // The tail column is the source that would be rendered now; it differs from the fed text
        // where a table row is held back or completed.
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("tail");
        QTest::addRow("header being typed waits")
            << QStringLiteral("Intro\n\n| a | b") << QStringLiteral("Intro\n\n");
        // Without its delimiter row the header would be drawn as a paragraph full of pipes and
        // then jump into a table, so nothing is shown yet.
        QTest::addRow("finished header waits") << QStringLiteral("| a | b |\n") << QString();
        // The started delimiter is replaced by a full one with a cell for each header column, here
        // two, since a table needs the same number of cells in both rows.
        QTest::addRow("delimiter being typed")
            << QStringLiteral("| a | b |\n|-") << QStringLiteral("| a | b |\n|---|---|");
        // The escaped pipe does not separate cells, so the header has two columns, not three. The
        // alignment colon typed so far is not carried over.
        QTest::addRow("delimiter with escaped pipe") << QStringLiteral(
            "| a \\| x | b |\n| :-") << QStringLiteral("| a \\| x | b |\n|---|---|");
        QTest::addRow("row being typed shows")
            << QStringLiteral("| a |\n|---|\n| 1") << QStringLiteral("| a |\n|---|\n| 1");
        // A lone pipe is held back, whereas "| 1" in the row above is already shown because it has
        // cell text.
        QTest::addRow("bare pipe below rows")
            << QStringLiteral("| a |\n|---|\n| 1 |\n|") << QStringLiteral("| a |\n|---|\n| 1 |\n");
        QTest::addRow("finished body row")
            << QStringLiteral("| a |\n|---|\n| 1 |\n") << QStringLiteral("| a |\n|---|\n| 1 |\n");
        // Inside a fence these lines are code, so nothing is hidden or completed.
        QTest::addRow("inside a fence")
            << QStringLiteral("```\n| a |\n|-") << QStringLiteral("```\n| a |\n|-");
        // A line that does not begin with a pipe is not held back as a possible header.
        QTest::addRow("no leading pipe") << QStringLiteral("a | b\n") << QStringLiteral("a | b\n");
        QTest::addRow("open fence")
            << QStringLiteral("```py\nx = 1") << QStringLiteral("```py\nx = 1");
    }

    void unfinishedTable()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, tail);
        StreamingMarkdown md(false);
        md.append(markdown);
        md.takeCompleteBlocks();
        QCOMPARE(md.tailSource(), tail);
    }

    // What the open tail draws at a few moments of a stream.
    void tailDrawing_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("drawing");
        QTest::addRow("open fence is code so far")
            << QStringLiteral("```py\nx = 1\n\ny") << QStringLiteral("code[py]: x = 1\n\ny");
        // The expected drawing is made by the renderer from the completed table, so the row does
        // not depend on how tables are written as rich text.
        QTest::addRow("header with delimiter being typed") << QStringLiteral(
            "| a | b |\n|--") << drawnWhole(QStringLiteral("| a | b |\n|---|---|"));
        QTest::addRow("empty") << QString() << QString();
    }

    void tailDrawing()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, drawing);
        StreamingMarkdown md(false);
        md.append(markdown);
        QList<MarkdownSegment> kept;
        QCOMPARE(drawnStreamed(md, kept), drawing);
    }

    // A code block is marked open (not to be coloured yet) exactly while its fence has not
    // closed; complete blocks and the blocks of other kinds never are.
    void openCodeBlocks_data()
    {
        QTest::addColumn<QString>("markdown");
        // Each word stands for one segment, so the comparison also catches a missing or additional
        // one.
        QTest::addColumn<QString>("marks"); // per drawn block: "open", "closed" or "other"
        QTest::addRow("fence still open") << QStringLiteral("```cpp\nint x;\n") << "open";
        QTest::addRow("fence line itself being typed") << QStringLiteral("```py") << "open";
        // Two backticks are too short to close the fence, so the block must stay open until the
        // third backtick and the line end arrive.
        QTest::addRow("closing fence not finished") << QStringLiteral("```cpp\nint x;\n``") << "open";
        QTest::addRow("fence just closed") << QStringLiteral("```cpp\nint x;\n```\n") << "closed";
        QTest::addRow("closed, more text after")
            << QStringLiteral("```cpp\nint x;\n```\nAfter") << "closed other";
        QTest::addRow("closed block, then an open one")
            << QStringLiteral("```sh\nls\n```\n\n```py\nx = 1") << "closed open";
        QTest::addRow("tilde fence open") << QStringLiteral("~~~go\nfunc") << "open";
        QTest::addRow("backticks inside a tilde fence") << QStringLiteral("~~~go\n```\nfunc") << "open";
        QTest::addRow("indented code is never open") << QStringLiteral("Text\n\n    code\n") << "other closed";
        QTest::addRow("text only") << QStringLiteral("Some *text*") << "other";
    }

    void openCodeBlocks()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, marks);
        StreamingMarkdown md(true);
        md.append(markdown);
        QList<MarkdownSegment> all;
        for (StreamedBlock &block : md.takeCompleteBlocks())
            all.append(block.segments);
        all.append(md.renderTail());
        QStringList got;
        for (const MarkdownSegment &s : all) {
            // For segments other than code the mark is ignored at this point; the loop over the
            // variant list below checks that they do not carry it.
            if (s.block.kind != MarkdownBlock::Code)
                got.append(QStringLiteral("other"));
            else
                got.append(s.open ? QStringLiteral("open") : QStringLiteral("closed"));
        }
        QCOMPARE(got.join(QLatin1Char(' ')), marks);
        // The bubble gets the mark with each block.
        const QVariantList blocks = MarkdownRenderer::toVariantList(all);
        // "closed" and "other" both expect false here, so a text block that carries the mark fails
        // as well.
        for (qsizetype i = 0; i < blocks.size(); ++i)
            QCOMPARE(blocks.at(i).toMap().value(QStringLiteral("open")).toBool(), got.at(i) == QLatin1String("open"));
    }

    void clearStartsOver()
    {
        StreamingMarkdown md(false);
        // Leaves a fence open before clearing. If that state survived, the next text would count
        // as code and no block would be complete.
        md.append(u"```\nopen\n\nx\n");
        md.clear();
        md.append(u"a\n\nb\n");
        QCOMPARE(md.text(), QStringLiteral("a\n\nb\n"));
        QCOMPARE(md.takeCompleteBlocks().size(), 1);
        // 3 is the length of "a\n\n", counted from the start of the new text and not from what was
        // fed before clear().
        QCOMPARE(md.tailStart(), 3);
    }
};

QTEST_GUILESS_MAIN(TestStreamingMarkdown)
#include "tst_streaming_markdown.moc"
