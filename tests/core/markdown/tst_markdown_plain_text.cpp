// The plain text of a rendered answer: what "Copy as plain text" puts on the clipboard and what a
// screen reader reads. No markup may survive, and nothing shown may go missing.
#include "markdown/markdown_plain_text.h"

#include <QTest>

using CodeBlocks = MarkdownPlainText::CodeBlocks;
// Makes the enum a meta type, the form in which the codeBlocks column is stored and fetched. The
// macro has to stand at global scope.
Q_DECLARE_METATYPE(MarkdownPlainText::CodeBlocks)

class TestMarkdownPlainText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The comparison is of whole strings, so a stray space, a missing blank line or a line break
    // left at the end fails a row.
    void fromMarkdown_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<CodeBlocks>("codeBlocks");
        QTest::addColumn<QString>("expected");

        // Verbatim writes a code block's text alone. Announced puts a line "code block" before it,
        // followed by a comma and the language if the fence names one.
        const auto copy = CodeBlocks::Verbatim;
        const auto read = CodeBlocks::Announced;
        QTest::addRow("empty") << "" << copy << "";
        QTest::addRow("paragraph") << "Hello" << copy << "Hello";
        QTest::addRow("emphasis marks dropped") << "w0 **bold** *it* ~~gone~~ __u__" << copy << "w0 bold it gone u";
        QTest::addRow("inline code keeps its text") << "run `a < b` now" << copy << "run a < b now";
        QTest::addRow("link shows its text, not its target")
                << "see [the site](https://example.org/secret \"title\")" << copy << "see the site";
        QTest::addRow("autolink is its address") << "see https://x.org" << copy << "see https://x.org";
        // The picture takes its alt text with it, but the spaces on both sides stay, hence the two
        // spaces between a and b.
        QTest::addRow("picture left out, as drawn") << "a ![alt text](https://x.org/a.png) b" << copy << "a  b";
        QTest::addRow("soft break is a space") << "one\ntwo" << copy << "one two";
        QTest::addRow("hard break is a line") << "one  \ntwo" << copy << "one\ntwo";
        // Headings and text are set apart by a blank line even where the source has a single line
        // break.
        QTest::addRow("headings lose their hashes") << "# Title\n## Sub\ntext" << copy << "Title\n\nSub\n\ntext";
        QTest::addRow("paragraphs apart by a blank line") << "a\n\n\n\nb" << copy << "a\n\nb";
        QTest::addRow("quote loses its marks") << "> quoted **x**\n> more" << copy << "quoted x more";
        // A change of bullet character starts a new list in CommonMark, so "* c" is a second list
        // and gets a blank line before it, while a and b stay tight.
        QTest::addRow("tight bullet list") << "- a\n- **b**\n* c" << copy << "• a\n• b\n\n• c";
        QTest::addRow("ordered list keeps its numbers") << "3. a\n4. b" << copy << "3. a\n4. b";
        QTest::addRow("loose list") << "- a\n\n- b" << copy << "• a\n\n• b";
        // Each level adds two spaces before the bullet.
        QTest::addRow("nested list indented") << "- a\n  - b\n    - c\n- d" << copy << "• a\n  • b\n    • c\n• d";
        QTest::addRow("list after paragraph") << "Intro:\n\n- a" << copy << "Intro:\n\n• a";
        QTest::addRow("table: cells by tab, rows by line, no pipes or rule")
                << "| Name | Age |\n|:--|--:|\n| **Ann** | 31 |\n| Bob | 4 |" << copy
                << "Name\tAge\nAnn\t31\nBob\t4";
        QTest::addRow("table between paragraphs") << "a\n\n| x |\n|---|\n| y |\n\nb" << copy << "a\n\nx\ny\n\nb";
        QTest::addRow("escaped pipe in a cell") << "| a \\| b |\n|---|\n| c |" << copy << "a | b\nc";
        // The two spaces before x belong to the code and stay; the fence lines go.
        QTest::addRow("code block copied alone") << "Before\n\n```python\nprint(1)\n  x = 2\n```\nAfter" << copy
                                                 << "Before\n\nprint(1)\n  x = 2\n\nAfter";
        QTest::addRow("code block announced with its language")
                << "Before\n\n```python\nprint(1)\n```\nAfter" << read
                << "Before\n\ncode block, python\nprint(1)\n\nAfter";
        QTest::addRow("code block announced without language") << "```\nx\n```" << read << "code block\nx";
        QTest::addRow("indented code block") << "para\n\n    code\n" << read << "para\n\ncode block\ncode";
        // An empty block is still announced, with no line break after the announcement.
        QTest::addRow("empty code block announced") << "```js\n```" << read << "code block, js";
        QTest::addRow("markup inside code stays") << "```md\n**not bold** | x |\n```" << copy << "**not bold** | x |";
        // The expected text holds characters beyond ASCII, so it is written as UTF-8 and decoded
        // explicitly.
        QTest::addRow("entities decoded") << "a &amp; b &lt;c&gt; &#169; &#x1F600; &copy;" << copy
                                          << QString::fromUtf8("a & b <c> \u00A9 \U0001F600 \u00A9");
        QTest::addRow("NUL entity replaced") << "a &#0; b" << copy << QString::fromUtf8("a \uFFFD b");
        QTest::addRow("escaped marks shown as written") << "\\*not em\\* 2\\*3" << copy << "*not em* 2*3";
        QTest::addRow("raw html shown as text") << "<div>hi</div>" << copy << "<div>hi</div>";
        // The tags go, the entity is decoded and the indentation is dropped, as a code block has
        // no further decoding step.
        QTest::addRow("pre block is code") << "<pre>\n  a &lt; b\n</pre>" << read << "code block\na < b";
        QTest::addRow("rule not read") << "a\n\n---\n\nb" << copy << "a\n\nb";
        // Four spaces would otherwise make both lines an indented code block. With the shared
        // indentation gone they are two paragraphs.
        QTest::addRow("common indentation ignored, as shown") << "    Dear team,\n\n    thanks" << copy
                                                               << "Dear team,\n\nthanks";
        // The two spaces that place the fence inside the item are not part of the code, so "ls"
        // starts its line.
        QTest::addRow("list item holding code") << "- a\n\n  ```sh\n  ls\n  ```\n- b" << read
                                                << "• a\n\ncode block, sh\nls\n\n• b";
    }
    void fromMarkdown()
    {
        QFETCH(QString, markdown);
        QFETCH(CodeBlocks, codeBlocks);
        QFETCH(QString, expected);
        QCOMPARE(MarkdownPlainText::fromMarkdown(markdown, codeBlocks), expected);
    }
};

QTEST_GUILESS_MAIN(TestMarkdownPlainText)
#include "tst_markdown_plain_text.moc"
