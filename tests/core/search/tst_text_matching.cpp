// Folding, snippets and find-in-conversation matching: the pieces search compares and shows with.
#include "search/match_highlight.h"
#include "search/search_snippet.h"
#include "search/text_folding.h"
#include "search/text_matches.h"

#include <QTest>

namespace {
// "a[b]c": the snippet with its match in brackets.
QString marked(const SearchSnippet &s)
{
    return s.text.left(s.matchStart) + u'[' + s.text.mid(s.matchStart, s.matchLength) + u']'
        + s.text.mid(s.matchStart + s.matchLength);
}

// n counts copies, not UTF-16 units: 60 copies of an emoji make a string of size 120.
QString repeat(const QString &unit, int n)
{
    QString out;
    for (int i = 0; i < n; ++i)
        out += unit;
    return out;
}
} // namespace

class TestTextMatching : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fold_data();
    void fold();
    void foldedRangeMapsBack_data();
    void foldedRangeMapsBack();
    void snippet_data();
    void snippet();
    void snippetHtmlEscapes();
    void matches_data();
    void matches();
    void highlightInRichText_data();
    void highlightInRichText();
};

void TestTextMatching::fold_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    QTest::addRow("ascii lower-cased") << u"Hello WORLD 42"_qs << u"hello world 42"_qs;
    QTest::addRow("accents dropped") << u"Café crème Ångström"_qs << u"cafe creme angstrom"_qs;
    // An e followed by a separate accent, so the folded text is one unit shorter than the source.
    QTest::addRow("combining mark dropped") << u"Cafe\u0301"_qs << u"cafe"_qs;
    QTest::addRow("full-width letters") << u"ＣＡＦＥ"_qs << u"cafe"_qs;
    QTest::addRow("ligature decomposed") << u"ﬁle"_qs << u"file"_qs;
    // Folding can also lengthen: one letter becomes two. Positions in folded text therefore can't
    // be used directly in the original, which is why foldMapped() exists.
    QTest::addRow("sharp s folds to ss") << u"Straße"_qs << u"strasse"_qs;
    // The sigma at the end of the word must fold to the ordinary form, so that it equals a sigma
    // inside a word.
    QTest::addRow("greek final sigma") << u"ΟΔΟΣ"_qs << u"οδοσ"_qs;
    QTest::addRow("cjk unchanged") << u"東京タワー"_qs << u"東京タワー"_qs;
    QTest::addRow("emoji kept whole") << u"Party 🎉 TIME"_qs << u"party 🎉 time"_qs;
    QTest::addRow("empty") << QString() << QString();
}

void TestTextMatching::fold()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(TextFolding::fold(text), folded);
    // Both ways of folding must agree, because a query folded by fold() is looked up in text
    // folded by foldMapped().
    QCOMPARE(TextFolding::foldMapped(text).text, folded);
}

void TestTextMatching::foldedRangeMapsBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("original"); // what the match covers in `text`
    QTest::addRow("ascii") << u"say Hello"_qs << u"hello"_qs << u"Hello"_qs;
    QTest::addRow("precomposed accent") << u"un café noir"_qs << u"cafe"_qs << u"café"_qs;
    // Four folded units map back to five original ones: the accent belongs to the e before it and
    // may not be cut off.
    QTest::addRow("combining mark kept with its letter") << u"un cafe\u0301 noir"_qs << u"cafe"_qs
                                                         << u"cafe\u0301"_qs;
    // Each emoji takes two units, so counting it as one character would shift the range to the
    // left.
    QTest::addRow("after an emoji") << u"🎉🎉 Fête"_qs << u"fete"_qs << u"Fête"_qs;
    // The text folds to "strasse" and the match ends between the two s that came from one ß. Half
    // a letter can't be marked, so the range grows to take in all of it.
    QTest::addRow("half of a folded sharp s covers it") << u"Straße"_qs << u"stras"_qs << u"Straß"_qs;
    QTest::addRow("full-width") << u"ｘＣＡＦＥｙ"_qs << u"cafe"_qs << u"ＣＡＦＥ"_qs;
    QTest::addRow("cjk") << u"我爱北京天安门"_qs << u"北京"_qs << u"北京"_qs;
}

void TestTextMatching::foldedRangeMapsBack()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QString, original);
    const TextFolding::Mapped mapped = TextFolding::foldMapped(text);
    // The position found here is in the folded text and means nothing in the original until
    // originalRange() converts it.
    const qsizetype at = mapped.text.indexOf(TextFolding::fold(query));
    QVERIFY(at >= 0);
    // The length is that of the folded query, which can differ from the length of the query as
    // typed.
    const TextFolding::Range r = TextFolding::originalRange(mapped, at, TextFolding::fold(query).size());
    QCOMPARE(text.mid(r.start, r.length), original);
}

void TestTextMatching::snippet_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<QString>("expected");
    const QString line = repeat(u"abcdefghij"_qs, 20); // 200 units
    QTest::addRow("short text whole") << u"a needle here"_qs << qsizetype(2) << qsizetype(6)
                                      << u"a [needle] here"_qs;
    // The window is 80 units. With nothing before the match, the 3 matched units leave 77 for the
    // text after it.
    QTest::addRow("match at the very start") << line << qsizetype(0) << qsizetype(3)
                                             << u"[abc]"_qs + line.mid(3, 77) + u"…"_qs;
    // The mirror case: no text follows, so the room left over goes to the front, and 120 to 200 is
    // shown.
    QTest::addRow("match at the very end") << line << qsizetype(197) << qsizetype(3)
                                           << u"…"_qs + line.mid(120, 77) + u"[hij]"_qs;
    // With text enough on both sides, 25 units come before the match and the rest after it: 25 + 5
    // + 50 = 80.
    QTest::addRow("match in the middle cut both sides")
        << line << qsizetype(100) << qsizetype(5)
        << u"…"_qs + line.mid(75, 25) + u"[abcde]"_qs + line.mid(105, 50) + u"…"_qs;
    // Each break or tab is replaced by one space, so the length stays the same and the match still
    // starts at 4.
    QTest::addRow("line breaks and tabs as spaces") << u"one\ntwo\tthree"_qs << qsizetype(4)
                                                    << qsizetype(3) << u"one [two] three"_qs;
    // At 150 units the match is over the width of 80, so it is shown in full with no context
    // around it.
    QTest::addRow("match longer than the width kept whole")
        << line << qsizetype(10) << qsizetype(150) << u"…["_qs + line.mid(10, 150) + u"]…"_qs;
    const QString emoji = repeat(u"😀"_qs, 60); // 120 units
    // A window of 80 ending at 121 would begin at 41, in the middle of an emoji. It begins at 40
    // instead, which gives 40 whole emoji and the x.
    QTest::addRow("window never splits a surrogate pair")
        << emoji + u"x"_qs << qsizetype(120) << qsizetype(1)
        << u"…"_qs + repeat(u"😀"_qs, 40) + u"[x]"_qs;
}

void TestTextMatching::snippet()
{
    QFETCH(QString, source);
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, length);
    QFETCH(QString, expected);
    QCOMPARE(marked(SearchSnippet::around(source, start, length)), expected);
}

void TestTextMatching::snippetHtmlEscapes()
{
    // Position 3 is the a right after the first tag of the source.
    const SearchSnippet s = SearchSnippet::around(u"<b>a & b</b> tag"_qs, 3, 1);
    // The tags of the source come out as visible text, and just the pair round the match is real
    // markup. The match position counts unescaped units, so the pieces have to be cut before they
    // are escaped.
    QCOMPARE(s.html(), u"&lt;b&gt;<b>a</b> &amp; b&lt;/b&gt; tag"_qs);
}

void TestTextMatching::matches_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<TextMatch>>("expected");
    // The empty text and the one without a match keep their places, so the last text is still row
    // 3.
    const QStringList texts = { u"Paris in spring"_qs, u""_qs, u"No match here"_qs,
                                u"PARIS, paris and Pâris"_qs };
    // Each match is row, start and length. In the last text the words begin at 0, 7 and 17.
    QTest::addRow("every occurrence in reading order")
        << texts << u"paris"_qs
        << QList<TextMatch> { { 0, 0, 5 }, { 3, 0, 5 }, { 3, 7, 5 }, { 3, 17, 5 } };
    QTest::addRow("accented query finds plain text") << texts << u"SPRÏNG"_qs
                                                     << QList<TextMatch> { { 0, 9, 6 } };
    QTest::addRow("no match") << texts << u"london"_qs << QList<TextMatch> {};
    QTest::addRow("blank query matches nothing") << texts << u"   "_qs << QList<TextMatch> {};
    // The search goes on after the end of a match: from 0 it continues at 2, and the occurrence at
    // 1 is not reported.
    QTest::addRow("overlapping occurrences counted once each")
        << QStringList { u"aaaa"_qs } << u"aa"_qs << QList<TextMatch> { { 0, 0, 2 }, { 0, 2, 2 } };
    // Start and length are in UTF-16 units, so an emoji has length 2 and the second one starts at
    // 10.
    QTest::addRow("emoji") << QStringList { u"go 🎉 now 🎉"_qs } << u"🎉"_qs
                           << QList<TextMatch> { { 0, 3, 2 }, { 0, 10, 2 } };
    QTest::addRow("cjk") << QStringList { u"東京と京都"_qs } << u"京"_qs
                         << QList<TextMatch> { { 0, 1, 1 }, { 0, 3, 1 } };
}

void TestTextMatching::matches()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, query);
    QFETCH(QList<TextMatch>, expected);
    const QList<TextMatch> got = TextMatches::find(texts, query);
    // The sizes must agree first, since the loop reads expected at each index of got.
    QCOMPARE(got.size(), expected.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        QCOMPARE(got.at(i).row, expected.at(i).row);
        QCOMPARE(got.at(i).start, expected.at(i).start);
        QCOMPARE(got.at(i).length, expected.at(i).length);
    }
}

void TestTextMatching::highlightInRichText_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("marked"); // [ and ] stand for the opening and closing mark
    QTest::addRow("one word") << "<p>Paris in spring</p>" << "paris" << "<p>[Paris] in spring</p>";
    QTest::addRow("every match") << "<p>paris, PARIS</p>" << "Paris" << "<p>[paris], [PARIS]</p>";
    QTest::addRow("accents folded") << "<p>Pâris</p>" << "paris" << "<p>[Pâris]</p>";
    // The mark goes inside the bold run, so the tags stay properly nested.
    QTest::addRow("inside a bold run") << "<p><b>Paris</b> is</p>" << "paris" << "<p><b>[Paris]</b> is</p>";
    // The word also occurs in the style attribute, where inserting a mark would break the tag.
    QTest::addRow("tags never marked") << "<p style=\"font-size:20px\">size</p>" << "size"
                                       << "<p style=\"font-size:20px\">[size]</p>";
    // The query is compared with the text as displayed, where the entities are < and >. The mark
    // goes round the entities as written and never into one.
    QTest::addRow("entity kept whole") << "<p>a &lt;b&gt; c</p>" << "<b>" << "<p>a [&lt;b&gt;] c</p>";
    // This displays as "&amp". The letters inside the entity are not displayed text, so just the
    // second "amp" is marked.
    QTest::addRow("entity next to a match") << "<p>&amp;amp</p>" << "amp" << "<p>&amp;[amp]</p>";
    QTest::addRow("no match") << "<p>Lyon</p>" << "paris" << "<p>Lyon</p>";
    QTest::addRow("blank query") << "<p>Paris</p>" << "  " << "<p>Paris</p>";
    // The word is split by a closing tag, and one span over both parts would overlap the bold
    // element.
    QTest::addRow("across runs not marked") << "<p><b>Par</b>is</p>" << "paris" << "<p><b>Par</b>is</p>";
}

void TestTextMatching::highlightInRichText()
{
    QFETCH(QString, html);
    QFETCH(QString, query);
    // Inside this function the name hides the helper marked() above.
    QFETCH(QString, marked);
    const QString style = QStringLiteral("background:yellow");
    QString expected = marked;
    // The style is spelled out again here and must stay equal to the one passed in. Because
    // brackets stand for the marks, no row may use them as ordinary text.
    expected.replace(QLatin1Char('['), QStringLiteral("<span style=\"background:yellow\">"))
        .replace(QLatin1Char(']'), QStringLiteral("</span>"));
    QCOMPARE(MatchHighlight::inRichText(html, query, style), expected);
}

QTEST_GUILESS_MAIN(TestTextMatching)
#include "tst_text_matching.moc"
