// What the bubbles draw for a reply's markdown: the blocks and their rich text, and that
// nothing in an untrusted reply turns into live markup, a local load or a link.
#include "conversation/message_list_model.h"
#include "markdown/markdown_renderer.h"
#include "model/session_document.h"
#include "markdown/remote_image_loader.h"
#include "test_server.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

// Lets a whole list of expected blocks be one cell of the test table.
Q_DECLARE_METATYPE(QList<MarkdownBlock>)

namespace {
// The three helpers below build an expected block from its kind and content, so that a row reads
// as the list of blocks it should give. Here the content is rich text.
MarkdownBlock text(const QString &html)
{
    return { MarkdownBlock::Text, html };
}
// The content is the code as plain text, so rows write "<" here, not "&lt;".
MarkdownBlock code(const QString &content)
{
    return { MarkdownBlock::Code, content };
}
MarkdownBlock image(const QString &url)
{
    return { MarkdownBlock::Image, url };
}
// An opening tag only; the rows add the closing one. The rich text is compared character for
// character, so a changed colour in the renderer has to be changed here too.
const QString kCode = QStringLiteral("<code style=\"background-color:rgba(0,0,0,40%); color:#ffffff\">");
// A link is drawn as a styled span, not as an anchor, so without numbering there is nothing to
// follow. Rows close it with "</span>".
const QString kLink = QStringLiteral("<span style=\"color:#8ab4f8; text-decoration:underline\">");
// Gives the opening tag of a heading, which is a styled paragraph and is closed with "</p>". The
// rows expect 24, 22 and 20 pixels for levels 1 to 3.
QString heading(int size)
{
    return QStringLiteral("<p style=\"font-size:%1px; font-weight:bold; margin-top:6px; margin-bottom:4px\">").arg(size);
}
} // namespace

namespace QTest {
// QCOMPARE calls this to print both lists when they differ. The specialization must be declared
// before its first use with this type, and in the namespace of the template.
template<>
char *toString(const QList<MarkdownBlock> &blocks)
{
    QString out;
    for (const MarkdownBlock &b : blocks)
        out += QStringLiteral("[%1] %2\n").arg(int(b.kind)).arg(b.content);
    // QTest releases the result with delete[], which fits the copy made by qstrdup. The copy is
    // also needed because the byte array is a temporary that ends with this statement.
    return qstrdup(out.toUtf8().constData());
}
} // namespace QTest

class TestMarkdownRenderer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A row passes only if the number of blocks, their order, their kinds and their exact content
    // all match.
    void render_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QList<MarkdownBlock>>("expected");

        QTest::addRow("paragraph") << "Hello" << QList { text("<p>Hello</p>") };
        QTest::addRow("soft break joins lines") << "one\ntwo" << QList { text("<p>one two</p>") };
        QTest::addRow("hard break") << "one  \ntwo" << QList { text("<p>one<br/>two</p>") };
        // Neighbouring headings share one text block; they do not split the reply.
        QTest::addRow("headings 1-3")
                << "# A\n## B\n### C"
                << QList { text(heading(24) + "A</p>" + heading(22) + "B</p>" + heading(20) + "C</p>") };
        QTest::addRow("emphasis") << "**b** *i* ~~s~~"
                                  << QList { text("<p><b>b</b> <i>i</i> <s>s</s></p>") };
        QTest::addRow("inline code") << "run `a<b`" << QList { text("<p>run " + kCode + "a&lt;b</code></p>") };
        QTest::addRow("link drawn without address")
                << "[site](file:///etc/passwd)" << QList { text("<p>" + kLink + "site</span></p>") };
        QTest::addRow("autolink drawn without address")
                << "see https://x.org" << QList { text("<p>see " + kLink + "https://x.org</span></p>") };
        // The items of a tight list hold bare text. In a loose list, as in the rows with code or a
        // table inside an item, each item's text is wrapped in a paragraph.
        QTest::addRow("tight list") << "- a\n- b" << QList { text("<ul><li>a</li><li>b</li></ul>") };
        QTest::addRow("ordered list start") << "3. a\n4. b"
                                            << QList { text("<ol start=\"3\"><li>a</li><li>b</li></ol>") };
        // The code keeps its "<" and its inner indentation, and loses the line break before the
        // closing fence.
        QTest::addRow("code block") << "Before\n\n```cpp\nint x = 1 < 2;\n  y();\n```\nAfter"
                                    << QList { text("<p>Before</p>"), code("int x = 1 < 2;\n  y();"),
                                               text("<p>After</p>") };
        // Each text block must be complete markup by itself, so the list is closed before the code
        // and opened again after it. The empty item in the last block is what remains of item a,
        // and b follows as the second item.
        QTest::addRow("code block in list")
                << "- a\n\n  ```\n  c\n  ```\n- b"
                << QList { text("<ul><li><p>a</p></li></ul>"), code("c"),
                           text("<ul><li></li><li><p>b</p></li></ul>") };
        QTest::addRow("raw html block as text")
                << "<script>alert(1)</script>"
                << QList { text("<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>") };
        // The quotes are escaped as well as the angle brackets, so the tag is drawn as typed.
        QTest::addRow("raw inline html as text")
                << "a <img src=\"file:///x.png\"> b"
                << QList { text("<p>a &lt;img src=&quot;file:///x.png&quot;&gt; b</p>") };
        // "&amp;" is decoded to "&" because a code block's content is plain text. The shared
        // indentation and the lines of blanks are gone.
        QTest::addRow("pre block preformatted")
                << "  **[Author]** N/A\n\n  <pre>\n  https://news.example/a?b=1&amp;c=2\n  </pre>\n  "
                << QList { text("<p><b>[Author]</b> N/A</p>"), code("https://news.example/a?b=1&c=2") };
        // The image ends the text block before it. The soft break after the image becomes the
        // space in front of "description".
        QTest::addRow("remote image splits paragraph")
                << "  ## T\n  ![Image](https://img.example/p.jpg)\n  description"
                << QList { text(heading(22) + "T</p>"), image("https://img.example/p.jpg"),
                           text("<p> description</p>") };
        // None of the three is http or https, so no image block appears. The three spaces between
        // and after them stay in the paragraph.
        QTest::addRow("local images dropped")
                << "![a](file:///etc/x.png) ![b](qrc:/assets/logo.png) ![c](logo.png) ok"
                << QList { text("<p>   ok</p>") };
        // The entities are passed on as written, since the rich text decodes them when drawn.
        // "&lt;" must stay escaped or it would open a tag.
        QTest::addRow("plain entity kept") << "&copy; &lt;b&gt;" << QList { text("<p>&copy; &lt;b&gt;</p>") };
        QTest::addRow("table")
                << "| a | b |\n|---|---|\n| 1 | 2 |"
                << QList { text("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" style=\"border-color:#757575\">"
                                "<tr><th>a</th><th>b</th></tr><tr><td>1</td><td>2</td></tr></table>") };
        // The opening tag shared by the table rows below.
        const QString table = QStringLiteral(
                "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" style=\"border-color:#757575\">");
        QTest::addRow("table is a block of its own")
                << "Intro\n\n| a |\n|---|\n| 1 |\n\nAfter"
                << QList { text("<p>Intro</p>"), text(table + "<tr><th>a</th></tr><tr><td>1</td></tr></table>"),
                           text("<p>After</p>") };
        // The table is cut out of its list like a code block, but its own block repeats the list
        // and item tags, so it is drawn at the item's indentation.
        QTest::addRow("table in a list item keeps its list")
                << "- x\n\n  | a |\n  |---|\n  | 1 |\n- y"
                << QList { text("<ul><li><p>x</p></li></ul>"),
                           text("<ul><li>" + table + "<tr><th>a</th></tr><tr><td>1</td></tr></table></li></ul>"),
                           text("<ul><li></li><li><p>y</p></li></ul>") };
        // A column whose rule has no colon, the fourth here, gets no align attribute at all.
        QTest::addRow("table column alignment")
                << "| l | c | r | d |\n|:--|:-:|--:|---|\n| 1 | 2 | 3 | 4 |"
                << QList { text(table + "<tr><th align=\"left\">l</th><th align=\"center\">c</th>"
                                        "<th align=\"right\">r</th><th>d</th></tr>"
                                        "<tr><td align=\"left\">1</td><td align=\"center\">2</td>"
                                        "<td align=\"right\">3</td><td>4</td></tr></table>") };
        // The missing second cell is filled in empty and still carries its column's alignment.
        QTest::addRow("alignment of a short row's missing cell")
                << "| a | b |\n|--:|:-:|\n| 1 |"
                << QList { text(table + "<tr><th align=\"right\">a</th><th align=\"center\">b</th></tr>"
                                        "<tr><td align=\"right\">1</td><td align=\"center\"></td></tr></table>") };
        // Empty input gives no block, not one empty paragraph.
        QTest::addRow("empty") << "" << QList<MarkdownBlock> {};
        // A weather report as stored: two spaces before every line and four before the first
        // day's heading, which must not read as an indented code block.
        QTest::addRow("report indented as stored")
                << "  ## 3-Day Forecast\n    ### 2026-12-17\n  - Max: 3°C\n  \n  ### 2026-12-18\n  - Max: 4°C\n        "
                << QList { text(heading(22) + "3-Day Forecast</p>" + heading(20) + "2026-12-17</p><ul><li>Max: 3°C</li></ul>"
                                + heading(20) + "2026-12-18</p><ul><li>Max: 4°C</li></ul>") };
        // Two spaces are shared by all lines that have text, so the code line keeps four of its
        // six, just enough for an indented code block.
        QTest::addRow("code under indented prose stays code")
                << "  text\n\n      indented code\n  more"
                << QList { text("<p>text</p>"), code("indented code"), text("<p>more</p>") };
    }
    void withoutCommonIndent_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("shown");
        QTest::addRow("no indentation") << "# A\n  b" << "# A\n  b";
        // The shortest indentation is two, so the middle line keeps two of its four spaces.
        QTest::addRow("shared spaces") << "  # A\n    b\n  c" << "# A\n  b\nc";
        // Lines a and b share four spaces. The blank line of two spaces does not lower that and
        // ends up empty, while the last one, with eight, keeps four.
        QTest::addRow("blank lines do not count") << "    a\n\n  \n    b\n        " << "a\n\n\nb\n    ";
        // The shared start is compared character by character: a tab and one space are equal in
        // both lines, so b keeps one space.
        QTest::addRow("tabs and spaces share only what is equal") << "\t a\n\t  b" << "a\n b";
        QTest::addRow("tab against spaces shares nothing") << "\ta\n  b" << "\ta\n  b";
        // The carriage returns stay, and the empty piece after the last line break does not count
        // as a line without indentation.
        QTest::addRow("CRLF lines") << "  a\r\n  b\r\n" << "a\r\nb\r\n";
        // With no text on any line there is no indentation to measure, so the input comes back
        // unchanged.
        QTest::addRow("only blanks") << "   \n  " << "   \n  ";
        QTest::addRow("empty") << "" << "";
    }
    void withoutCommonIndent()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, shown);
        QCOMPARE(MarkdownRenderer::withoutCommonIndent(markdown), shown);
    }
    // The message keeps its stored bytes; only what the bubble draws loses the indentation.
    void storedTextKeepsItsIndentation()
    {
        // All lines with text share two spaces. The date's heading has four, which would make it
        // code if nothing were removed; with two left it is still a heading.
        const QString stored = QStringLiteral("  # Weather Report for Paris, France\n\n  ## 3-Day Forecast\n    ### 2026-12-17\n  - Max: 3°C\n        ");
        MessageListModel model;
        model.append(ChatMessage::markdown(stored));
        QCOMPARE(model.data(model.index(0), MessageListModel::TextRole).toString(), stored);
        const std::string document = SessionDocument::toJson(model.list(), QStringLiteral("Weather"));
        // JSON writes a line break as a backslash and an n, so the searched text gets the same
        // replacement before it is compared with the document.
        QVERIFY(QByteArray::fromStdString(document).contains(stored.toUtf8().replace("\n", "\\n")));
        // This role carries the text meant for drawing, unlike TextRole above, which must return
        // the stored string exactly.
        const QVariantList blocks = MarkdownRenderer().blocks(model.data(model.index(0), MessageListModel::ShownTextRole).toString());
        QCOMPARE(blocks.size(), 1);
        QCOMPARE(blocks.first().toMap().value(QStringLiteral("kind")).toString(), QStringLiteral("text"));
        // Finding the date inside a level 3 heading shows that its line was not taken for indented
        // code.
        QVERIFY(blocks.first().toMap().value(QStringLiteral("content")).toString().contains(heading(20) + "2026-12-17</p>"));
    }
    void render()
    {
        QFETCH(QString, markdown);
        QFETCH(QList<MarkdownBlock>, expected);
        const QList<MarkdownBlock> actual = MarkdownRenderer::render(markdown);
        // Prints the actual blocks one by one, which is easier to read than the two long strings
        // of the comparison below.
        if (actual != expected) {
            for (const MarkdownBlock &b : actual)
                qWarning() << "actual" << b.kind << b.content;
        }
        QCOMPARE(actual, expected);
    }

    // A picture counts as remote only with an http or https scheme and a host.
    void remoteImageUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("remote");
        QTest::addRow("https") << "https://a.example/x.png" << true;
        QTest::addRow("http") << "http://a.example/x.png" << true;
        // QUrl turns the scheme into lower case when it parses the address.
        QTest::addRow("upper case scheme") << "HTTPS://a.example/x.png" << true;
        QTest::addRow("file") << "file:///etc/passwd" << false;
        QTest::addRow("qrc") << "qrc:/assets/logo.png" << false;
        QTest::addRow("relative") << "logo.png" << false;
        QTest::addRow("data") << "data:image/png;base64,AAAA" << false;
        // The scheme fits, but between the second and third slash there is no host.
        QTest::addRow("no host") << "http:///x.png" << false;
    }
    void remoteImageUrl()
    {
        QFETCH(QString, url);
        QFETCH(bool, remote);
        QCOMPARE(MarkdownRenderer::isRemoteImageUrl(QUrl(url)), remote);
        MarkdownRenderer renderer;
        // imageSource must follow the same rule: it is empty for exactly those addresses that are
        // not remote.
        QCOMPARE(renderer.imageSource(url).isEmpty(), !remote);
    }

    // QML gets each block as a map with the kind as a word, not as the enum's number. The picture
    // directly after the fence is a block of its own, with no empty text block before it.
    void blocksForQml()
    {
        MarkdownRenderer renderer;
        const QVariantList blocks = renderer.blocks(QStringLiteral("a\n\n```\nb\n```\n![i](https://x.org/i.png)"));
        QCOMPARE(blocks.size(), 3);
        QCOMPARE(blocks.at(0).toMap().value("kind").toString(), QStringLiteral("text"));
        QCOMPARE(blocks.at(1).toMap().value("kind").toString(), QStringLiteral("code"));
        QCOMPARE(blocks.at(2).toMap().value("kind").toString(), QStringLiteral("image"));
        QCOMPARE(blocks.at(2).toMap().value("content").toString(), QStringLiteral("https://x.org/i.png"));
    }

    // A code block's copy button copies `content` and labels it with `language`; a right click
    // on a text block's link finds its address through `links`.
    void segments_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QStringList>("contents"); // code blocks only, in order
        QTest::addColumn<QStringList>("languages"); // every block, in order
        QTest::addColumn<QList<QStringList>>("links"); // every block, in order

        const QStringList none;
        QTest::addRow("fence with language")
                << "Run:\n\n```python\nprint('a')\n\nprint(\"b\")\n```\nDone"
                << QStringList { "text", "code", "text" } << QStringList { "print('a')\n\nprint(\"b\")" }
                << QStringList { "", "python", "" } << QList<QStringList> { none, none, none };
        QTest::addRow("fence without language")
                << "```\nls -l\n```" << QStringList { "code" } << QStringList { "ls -l" }
                << QStringList { "" } << QList<QStringList> { none };
        // The language is only the first word of the info string; "title=x" is left out.
        QTest::addRow("info string beyond the language word")
                << "~~~ js title=x\nlet a\n~~~" << QStringList { "code" } << QStringList { "let a" }
                << QStringList { "js" } << QList<QStringList> { none };
        QTest::addRow("indented code has no language")
                << "text\n\n    a = 1\n    b = 2\n" << QStringList { "text", "code" } << QStringList { "a = 1\nb = 2" }
                << QStringList { "", "" } << QList<QStringList> { none, none };
        // A fence of four backticks is closed only by one at least as long, so the lines with
        // three are part of the code.
        QTest::addRow("fence inside the code is kept")
                << "````md\n```\ninner\n```\n````" << QStringList { "code" } << QStringList { "```\ninner\n```" }
                << QStringList { "md" } << QList<QStringList> { none };
        QTest::addRow("two blocks keep their own languages")
                << "```c\nx;\n```\n```sh\ny\n```" << QStringList { "code", "code" } << QStringList { "x;", "y" }
                << QStringList { "c", "sh" } << QList<QStringList> { none, none };
        QTest::addRow("pre block")
                << "<pre>\n  a\n  b\n</pre>" << QStringList { "code" } << QStringList { "a\nb" }
                << QStringList { "" } << QList<QStringList> { none };
        // Addresses are listed in the order of the text, bare ones included, and as written: a
        // file address appears here too. The code block between has an empty list, so positions
        // count from the start of each text block.
        QTest::addRow("links of each text block")
                << "[a](https://a.example/x?y=1) and https://b.example\n\n```\nc\n```\n[d](file:///etc/passwd)"
                << QStringList { "text", "code", "text" } << QStringList { "c" } << QStringList { "", "", "" }
                << QList<QStringList> { { "https://a.example/x?y=1", "https://b.example" }, none,
                                        { "file:///etc/passwd" } };
    }
    void segments()
    {
        QFETCH(QString, markdown);
        QFETCH(QStringList, kinds);
        QFETCH(QStringList, contents);
        QFETCH(QStringList, languages);
        QFETCH(QList<QStringList>, links);

        const QVariantList blocks = MarkdownRenderer().blocks(markdown);
        QStringList gotKinds, gotContents, gotLanguages;
        QList<QStringList> gotLinks;
        for (const QVariant &b : blocks) {
            const QVariantMap map = b.toMap();
            gotKinds.append(map.value("kind").toString());
            // Only code is collected here, so contents can be shorter than the other three lists.
            if (map.value("kind") == QStringLiteral("code"))
                gotContents.append(map.value("content").toString());
            gotLanguages.append(map.value("language").toString());
            gotLinks.append(map.value("links").toStringList());
        }
        QCOMPARE(gotKinds, kinds);
        QCOMPARE(gotContents, contents);
        QCOMPARE(gotLanguages, languages);
        QCOMPARE(gotLinks, links);

        // Without numbering the rich text is the plain rendering's, block for block.
        const QList<MarkdownSegment> plain = MarkdownRenderer::segments(markdown, false);
        // The sizes must agree before the loop compares blocks by index.
        QCOMPARE(plain.size(), blocks.size());
        for (qsizetype i = 0; i < plain.size(); ++i)
            QCOMPARE(plain.at(i).block, MarkdownRenderer::render(markdown).at(i));
    }

    // A numbered link refers only to its place in the block: no address reaches the rich text.
    void numberedLinksCarryNoAddress()
    {
        // The second argument turns the numbering on; segments_data's rows are compared with it
        // off.
        const QList<MarkdownSegment> segments =
                MarkdownRenderer::segments(QStringLiteral("[a](https://x.org/secret) [b](javascript:alert(1))"), true);
        QCOMPARE(segments.size(), 1);
        const QString html = segments.at(0).block.content;
        // The anchor wraps the same styled span as in the plain rendering. The numbers start at 0
        // for the first link of the block.
        QCOMPARE(html,
                 "<p><a href=\"#link-0\">" + kLink + "a</span></a> <a href=\"#link-1\">" + kLink + "b</span></a></p>");
        // The number in a reference is the position in this list, so the order here must match the
        // order of the anchors.
        QCOMPARE(segments.at(0).links, QStringList({ "https://x.org/secret", "javascript:alert(1)" }));
    }

    // Only "#link-" followed by digits and nothing else is a reference; the other rows give -1.
    void linkIndex_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<int>("index");
        QTest::addRow("first") << "#link-0" << 0;
        QTest::addRow("twelfth") << "#link-11" << 11;
        // The pattern is there, but not at the start, so an ordinary address is not taken for a
        // numbered link.
        QTest::addRow("an address") << "https://x.org/#link-1" << -1;
        QTest::addRow("no number") << "#link-" << -1;
        QTest::addRow("negative") << "#link--1" << -1;
        QTest::addRow("trailing text") << "#link-1x" << -1;
        QTest::addRow("empty") << "" << -1;
    }
    void linkIndex()
    {
        QFETCH(QString, reference);
        QFETCH(int, index);
        QCOMPARE(MarkdownRenderer::linkIndex(reference), index);
        // With two addresses, "#link-0" finds the first. "#link-11" is a well-formed reference
        // past the end of the list and must give an empty string, as must each reference with
        // index -1.
        const QStringList links { "https://a.example", "https://b.example" };
        const QString address = MarkdownRenderer().linkAddress(links, reference);
        QCOMPARE(address, index >= 0 && index < links.size() ? links.at(index) : QString());
    }

    // Four loads from a local server and one refused address end in one signal each: one loaded,
    // four failed.
    void loaderFetchesCapsAndFails()
    {
        // A real PNG is made in memory, small enough to stay under the limit of 1024 bytes set
        // below. Its uneven sides let the size check tell width from height.
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");

        TestServer server;
        server.on("GET", "/ok.png", TestServer::text(png, "image/png"));
        // 4096 bytes, four times the loader's limit.
        server.on("GET", "/big.png", TestServer::text(QByteArray(4096, 'x'), "image/png"));
        // The status, the size and the declared type are all fine; only decoding the bytes can
        // fail.
        server.on("GET", "/bad.png", TestServer::text("not a picture", "image/png"));
        server.on("GET", "/gone.png", TestServer::text("no", "text/plain", 404));

        RemoteImageLoader loader;
        loader.setMaxBytes(1024);
        // The spies must be connected before the first load, or a signal sent early would be
        // missed and the count would never reach five.
        QSignalSpy loaded(&loader, &RemoteImageLoader::loaded);
        QSignalSpy failed(&loader, &RemoteImageLoader::failed);
        const QString base = server.baseUrl();
        for (const char *path : { "/ok.png", "/big.png", "/bad.png", "/gone.png" })
            loader.load(QUrl(base + QLatin1String(path)));
        // No server is involved here: an address that is not remote has to be reported through
        // failed like the others, not dropped silently.
        loader.load(QUrl(QStringLiteral("file:///etc/hostname")));
        // Runs the event loop until all five results are in. The sum is awaited, not either count,
        // because the replies may arrive in any order.
        QTRY_COMPARE(loaded.size() + failed.size(), 5);
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.at(0).at(0).toUrl(), QUrl(base + QStringLiteral("/ok.png")));
        // The second argument of the signal is the decoded picture.
        QCOMPARE(loaded.at(0).at(1).value<QImage>().size(), QSize(4, 3));
        QVERIFY(!loader.cached(QUrl(base + QStringLiteral("/ok.png"))).isNull());
        // A failed load must leave nothing in the cache.
        QVERIFY(loader.cached(QUrl(base + QStringLiteral("/big.png"))).isNull());

        // A second ask is answered from the cache, without a request.
        const int requests = server.requests().size();
        loader.load(QUrl(base + QStringLiteral("/ok.png")));
        // wait() notices only signals sent while it runs, so the cached picture has to be
        // announced later from the event loop. A signal sent inside load() would make this time
        // out.
        QVERIFY(loaded.wait(1000));
        // The server has seen no further request, so the picture came from the cache.
        QCOMPARE(server.requests().size(), requests);
    }
};

// Runs with a QCoreApplication, so no display is needed; QImage works without one.
QTEST_GUILESS_MAIN(TestMarkdownRenderer)
#include "tst_markdown_renderer.moc"
