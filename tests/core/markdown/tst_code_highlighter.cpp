/*
 * Tests coloured code on two levels: the runs CodeHighlighter gives for a tag and a text, and the
 * HTML MarkdownRenderer gives for the same input with a map of colours. The first level pins the
 * kinds and the seamless cover of the text, the second the spans and the round trip through a text
 * document. Input that should stay plain is recognised by an empty result on both levels. The
 * tests share one CodeHighlighter through instance(), whereas a fresh MarkdownRenderer is made for
 * each call.
 */
#include "markdown/code_highlighter.h"
#include "markdown/markdown_renderer.h"

#include <QTest>
#include <QTextDocument>

// Fenced code is coloured by its language tag through the system's source-highlight
// definitions; keywords, strings and comments get kinds of their own, an unknown or missing tag
// leaves the block plain, and the rich text reads back as the code, character for character.
class TestCodeHighlighter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The data slots hold languages and texts, the slots after them the rule that all their rows
    // must obey, so a new language usually needs just a new row.
    void kinds_data();
    void kinds();
    void plainTags_data();
    void plainTags();
    void runsCoverTheCode_data();
    void runsCoverTheCode();
    void richTextReadsBackAsTheCode_data();
    void richTextReadsBackAsTheCode();
    void richTextTakesTheThemeColours();
    void oversizedCodeStaysPlain();
};

namespace {
// "kind=fragment": every character of the fragment's first occurrence is of that kind.
using Expectations = QStringList;

// A run covers start up to but not including start + length: start 3 and length 2 cover 3 and 4. A
// position in no run counts as plain.
CodeTokenKind kindAt(const QList<CodeToken> &tokens, qsizetype at)
{
    for (const CodeToken &t : tokens) {
        if (at >= t.start && at < t.start + t.length)
            return t.kind;
    }
    return CodeTokenKind::Plain;
}

// Writes the runs as kind[text] joined by blanks, for failure messages. An empty list gives an
// empty string, which plainTags() uses as its expected value.
QString describe(const QString &code, const QList<CodeToken> &tokens)
{
    QStringList parts;
    for (const CodeToken &t : tokens)
        parts.append(CodeHighlighter::kindName(t.kind) + QLatin1Char('[') + code.mid(t.start, t.length) + QLatin1Char(']'));
    return parts.join(QLatin1Char(' '));
}

QVariantMap themeColours()
{
    // Three different colours for three kinds, so a span in the wrong colour cannot pass for the
    // right one. Other kinds have no entry here.
    return { { QStringLiteral("codeKeyword"), QColor(QStringLiteral("#a0136b")) },
             { QStringLiteral("codeString"), QColor(QStringLiteral("#1a6318")) },
             { QStringLiteral("codeComment"), QColor(QStringLiteral("#595959")) } };
}
} // namespace

void TestCodeHighlighter::kinds_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("code");
    // The part before the first equals sign must be a name that kindName() returns, such as
    // keyword or variable. Only the first occurrence of a fragment is looked at, so pick one that
    // does not turn up earlier in the code.
    QTest::addColumn<Expectations>("expected");
    QTest::addRow("C++") << "cpp" << "// note\nint main() { return std::printf(\"hi\"); }"
                         << Expectations { "comment=// note", "keyword=return", "string=\"hi\"" };
    // The same language under a second tag, with a directive and a block comment in place of the
    // line comment.
    QTest::addRow("C++ as c++") << "c++" << "#include <vector>\nwhile (x) { /* note */ s = \"hi\"; }"
                                << Expectations { "preprocessor=#include", "keyword=while",
                                                  "comment=/* note */", "string=\"hi\"" };
    QTest::addRow("Python") << "python" << "# note\ndef f():\n    return 'hi'"
                            << Expectations { "comment=# note", "keyword=def", "keyword=return", "string='hi'" };
    QTest::addRow("Python as py") << "py" << "import os  # note\nx = \"hi\""
                                  << Expectations { "comment=# note", "string=\"hi\"" };
    QTest::addRow("JavaScript as js") << "js" << "// note\nconst s = \"hi\";\nif (s) return 1;"
                                      << Expectations { "comment=// note", "keyword=const", "keyword=if", "string=\"hi\"" };
    QTest::addRow("TypeScript as ts") << "ts" << "/* note */\ninterface A { s: string }\nlet x = 'hi';"
                                      << Expectations { "comment=/* note */", "keyword=interface", "string='hi'" };
    QTest::addRow("Rust") << "rust" << "// note\nfn main() { let s = \"hi\"; }"
                          << Expectations { "comment=// note", "keyword=fn", "keyword=let", "string=\"hi\"" };
    QTest::addRow("Go") << "go" << "// note\nfunc main() { s := \"hi\"; return }"
                        << Expectations { "comment=// note", "keyword=func", "keyword=return", "string=\"hi\"" };
    QTest::addRow("Java") << "java" << "// note\npublic class A { String s = \"hi\"; }"
                          << Expectations { "comment=// note", "keyword=public", "keyword=class", "string=\"hi\"" };
    QTest::addRow("shell as sh") << "sh" << "# note\nif true; then echo \"hi\"; fi"
                                 << Expectations { "comment=# note", "keyword=if", "keyword=then", "string=\"hi\"" };
    QTest::addRow("shell as bash") << "bash" << "for f in *; do echo 'hi'; done # note"
                                   << Expectations { "comment=# note", "keyword=for", "string='hi'" };
    QTest::addRow("SQL") << "sql" << "-- note\nSELECT name FROM users WHERE name = 'hi';"
                         << Expectations { "comment=-- note", "keyword=SELECT", "keyword=FROM", "string='hi'" };
    // The fragments leave out the quotes, so the kind of the quote characters is not fixed here. A
    // key and a string value must differ in kind although both are quoted.
    QTest::addRow("JSON") << "json" << "{\"key\": \"hi\", \"on\": true}"
                          << Expectations { "keyword=true", "string=hi", "variable=key" };
    // A # starts a comment only after a blank or at a line's start, so a#b in the address must
    // stay plain.
    QTest::addRow("YAML") << "yaml" << "# note\nkey: \"hi\"\nflag: true # off\nurl: a#b"
                          << Expectations { "comment=# note", "comment=# off", "keyword=true", "string=\"hi\"",
                                            "variable=key", "variable=flag", "plain=a#b" };
    QTest::addRow("YAML as yml") << "yml" << "- name: 'hi'\n  count: 3"
                                 << Expectations { "variable=name", "string='hi'", "number=3" };
    // The sign at the start of the line belongs to the coloured fragment, and an unchanged line,
    // with its leading blank, stays plain.
    QTest::addRow("diff") << "diff" << "--- a/x\n+++ b/x\n@@ -1 +1 @@\n-old line\n+new line\n same"
                          << Expectations { "removed=-old line", "inserted=+new line", "heading=@@ -1 +1 @@",
                                            "plain= same" };
    // The opening bracket is coloured together with the tag name, while the text between the tags
    // is plain.
    QTest::addRow("HTML") << "html" << "<!-- note -->\n<a href=\"x\">hi</a>"
                          << Expectations { "comment=<!-- note -->", "keyword=<a", "string=\"x\"", "plain=hi" };
    // The tag is matched without regard to case.
    QTest::addRow("tag in capitals") << "Python" << "def f(): pass"
                                     << Expectations { "keyword=def", "keyword=pass" };
    // Positions count UTF-16 units, where é is one and the emoji two. Counted in UTF-8 bytes they
    // would be two and four, and the later comment and keyword would land in the wrong place.
    QTest::addRow("text beyond ASCII keeps its place") << "python" << "s = 'héllo 😀'  # ü\nreturn"
                                                       << Expectations { "string='héllo 😀'", "comment=# ü",
                                                                         "keyword=return" };
}

void TestCodeHighlighter::kinds()
{
    QFETCH(QString, tag);
    QFETCH(QString, code);
    QFETCH(Expectations, expected);
    const QList<CodeToken> tokens = CodeHighlighter::instance().tokens(tag, code);
    // Stops here on an empty list, because kindAt() would then call everything plain and the
    // message would point at the wrong cause.
    QVERIFY2(!tokens.isEmpty(), qPrintable(tag + " gave no runs"));
    for (const QString &expectation : expected) {
        const QString kind = expectation.section(QLatin1Char('='), 0, 0);
        // Takes everything after the first equals sign, so a fragment may contain further ones.
        const QString fragment = expectation.section(QLatin1Char('='), 1);
        const qsizetype at = code.indexOf(fragment);
        // Catches a slip in the table: a fragment that is not in the code at all.
        QVERIFY2(at >= 0, qPrintable(fragment));
        // Goes through the characters one by one, so a fragment that is only partly coloured
        // fails, and the message gives the offset within it.
        for (qsizetype i = at; i < at + fragment.size(); ++i) {
            QVERIFY2(CodeHighlighter::kindName(kindAt(tokens, i)) == kind,
                     qPrintable(QStringLiteral("%1 should be %2 at %3; runs: %4")
                                    .arg(fragment, kind).arg(i - at).arg(describe(code, tokens))));
        }
    }
}

void TestCodeHighlighter::plainTags_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("code");
    // Full of words that are keywords in many languages, with a quoted string and a # as well, so
    // a tag wrongly taken for a language would produce runs.
    const QString prose = QStringLiteral("if you return for a while, the class will print \"hello\" # maybe");
    QTest::addRow("no tag") << "" << prose;
    QTest::addRow("unknown tag") << "klingon" << prose;
    QTest::addRow("text") << "text" << prose;
    QTest::addRow("plain text word") << "txt" << prose;
    QTest::addRow("log") << "log" << "2024-01-01 12:00:00 ERROR return \"x\"";
    // The tag comes from the message text, so it must not work as a path or, in the next row, as
    // the name of a definition file.
    QTest::addRow("a path, not a tag") << "../../../usr/share/source-highlight/cpp" << prose;
    QTest::addRow("a file name, not a tag") << "cpp.lang" << prose;
    QTest::addRow("blanks inside") << "c pp" << prose;
    // The language is known, but with only blanks the answer is an empty list, not a single plain
    // run.
    QTest::addRow("a known language, nothing to colour") << "python" << "   \n\t";
}

void TestCodeHighlighter::plainTags()
{
    QFETCH(QString, tag);
    QFETCH(QString, code);
    // Compared as text rather than by size, so a failure shows which runs came back.
    QCOMPARE(describe(code, CodeHighlighter::instance().tokens(tag, code)), QString());
    // The renderer answers with an empty string, not with uncoloured HTML.
    QCOMPARE(MarkdownRenderer().highlightedCode(tag, code, themeColours()), QString());
}

void TestCodeHighlighter::runsCoverTheCode_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("code");
    // Line breaks belong to the runs as well, including those of blank lines and the final one.
    QTest::addRow("lines and blank lines") << "cpp" << "int a;\n\n\n// x\nint b; \n";
    // An open comment or string at the end of the text must not lose the remainder.
    QTest::addRow("an unclosed comment") << "cpp" << "/* never closed\nint a;";
    QTest::addRow("an unclosed string") << "python" << "s = \"never closed\nx = 1";
    // The \r must be counted too, or the runs after it would start too early.
    QTest::addRow("tabs and CR LF") << "go" << "func a() {\r\n\treturn\r\n}\r\n";
    // Each of these characters takes two units in a QString, so the sum of lengths has to count
    // both.
    QTest::addRow("beyond the BMP") << "js" << "// 😀😀\nlet s = '𝄞';";
    QTest::addRow("nothing but a comment") << "sh" << "# only";
}

void TestCodeHighlighter::runsCoverTheCode()
{
    QFETCH(QString, tag);
    QFETCH(QString, code);
    const QList<CodeToken> tokens = CodeHighlighter::instance().tokens(tag, code);
    QVERIFY(!tokens.isEmpty());
    qsizetype at = 0;
    for (const CodeToken &t : tokens) {
        // at is where the previous run ended. Equality rules out both a gap and an overlap, and
        // since the last sum must equal the code's size, no part is missing at the end.
        QCOMPARE(t.start, at);
        // An empty run would pass the position check unnoticed, as it does not move at.
        QVERIFY(t.length > 0);
        at += t.length;
    }
    QCOMPARE(at, code.size());
    // A second call (from the cache) gives the same runs.
    QCOMPARE(CodeHighlighter::instance().tokens(tag, code), tokens);
}

void TestCodeHighlighter::richTextReadsBackAsTheCode_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("code");
    // The code itself contains &amp;, so its ampersand must be escaped once more to read back as
    // written.
    QTest::addRow("markup characters") << "cpp" << "if (a < b && c > d) { s = \"<b>&amp;</b>\"; } // <i>";
    // HTML normally folds runs of blanks and tabs into one, so they have to be protected to
    // survive.
    QTest::addRow("runs of spaces and tabs") << "python" << "def f():\n\tif  x:\n        return   'a  b'";
    QTest::addRow("blank lines") << "js" << "let a;\n\n\n// b\n\nlet c;";
    QTest::addRow("beyond the BMP") << "rust" << "// 😀\nlet s = \"𝄞 é\";";
    // Code that is itself HTML must appear as text and must not be taken for a tag or a comment by
    // the document.
    QTest::addRow("HTML in an HTML block") << "html" << "<script>alert('x')</script>\n<!-- <b> -->";
}

void TestCodeHighlighter::richTextReadsBackAsTheCode()
{
    QFETCH(QString, tag);
    QFETCH(QString, code);
    const QString html = MarkdownRenderer().highlightedCode(tag, code, themeColours());
    // Checked first, so a language that was not recognised is told apart from text that came back
    // changed.
    QVERIFY(!html.isEmpty());
    QTextDocument document;
    document.setHtml(html);
    // Reading the HTML back through Qt's own parser tests the escaping as a whole, without fixing
    // how the renderer writes it.
    QCOMPARE(document.toPlainText(), code);
}

void TestCodeHighlighter::richTextTakesTheThemeColours()
{
    const QString code = QStringLiteral("# note\nreturn 'hi'");
    const QString html = MarkdownRenderer().highlightedCode(QStringLiteral("python"), code, themeColours());
    // The spans are compared letter for letter: any change in the style's order or spacing shows
    // here. Comments are also set in italics.
    QVERIFY2(html.contains(QStringLiteral("<span style=\"color:#a0136b;\">return</span>")), qPrintable(html));
    QVERIFY2(html.contains(QStringLiteral("<span style=\"color:#1a6318;\">'hi'</span>")), qPrintable(html));
    QVERIFY2(html.contains(QStringLiteral("<span style=\"color:#595959;font-style:italic;\"># note</span>")),
             qPrintable(html));
    // Another theme: the same runs in its colours.
    QVariantMap dark = themeColours();
    // Only the keyword colour differs from the first call while tag and code are the same, so a
    // result stored without regard to the colours would fail.
    dark.insert(QStringLiteral("codeKeyword"), QColor(QStringLiteral("#ff7ab2")));
    const QString darkHtml = MarkdownRenderer().highlightedCode(QStringLiteral("python"), code, dark);
    QVERIFY2(darkHtml.contains(QStringLiteral("<span style=\"color:#ff7ab2;\">return</span>")), qPrintable(darkHtml));
    // A kind the colours leave out keeps the text colour.
    QVERIFY(!MarkdownRenderer().highlightedCode(QStringLiteral("python"), code, {}).contains(QStringLiteral("color:")));
}

void TestCodeHighlighter::oversizedCodeStaysPlain()
{
    QString code;
    // Stops at the first length above the limit, which the text passes by no more than one line of
    // 21 characters.
    while (code.size() <= CodeHighlighter::kMaxCodeLength)
        code += QStringLiteral("int x = 1; // filler\n");
    QVERIFY(CodeHighlighter::instance().tokens(QStringLiteral("cpp"), code).isEmpty());
    // The start of the same code is coloured, so length and not content made the difference above.
    // The cut at 1000 falls after 47 full lines and 13 characters, just behind the slashes of a
    // comment.
    QVERIFY(!CodeHighlighter::instance().tokens(QStringLiteral("cpp"), code.left(1000)).isEmpty());
}

// The tests use QTextDocument, which needs the GUI application object that this macro sets up.
QTEST_MAIN(TestCodeHighlighter)
#include "tst_code_highlighter.moc"
