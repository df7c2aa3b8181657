// The live answer: what its rows hold while pieces arrive, that rows are only appended and only
// the last one changes, how drawings are spaced, and which conversation's answer is drawn.
#include "markdown/markdown_renderer.h"
#include "markdown/streaming_markdown.h"
#include "screens/chat/streaming_answer.h"
#include "screens/chat/streaming_blocks_model.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {
constexpr int kSettleMs = 80; // longer than the interval between two drawings

// A long answer of every kind of block, the same every time.
QString longAnswer(int sections)
{
    QString out;
    for (int i = 0; i < sections; ++i) {
        out += QStringLiteral(
            "## Part %1\n\nSome *text* with a [link %1](https://example.org/%1) and "
            "`code`, then [another](https://example.com/%1).\n\n")
                   .arg(i);
        switch (i % 4) {
        case 0:
            // The blank line inside the fence is deliberate: a blank line usually ends a block,
            // but here the row must not be split at it.
            out += QStringLiteral("```cpp\nint f%1()\n{\n\n    return %1;\n}\n```\n").arg(i);
            break;
        case 1:
            out += QStringLiteral("| key | value |\n|-----|------:|\n| a%1 | %1 |\n| b | "
                                  "[x](https://x.example) |\n\n")
                       .arg(i);
            break;
        case 2:
            // The blank line before the last item lies inside the list, so this is another place
            // where a blank line doesn't end the block.
            out += QStringLiteral("- one\n- two\n  - nested %1\n\n- loose\n\n").arg(i);
            break;
        default:
            out += QStringLiteral("> quoted %1\n\n1. first\n2. second\n\n").arg(i);
            break;
        }
    }
    return out + QStringLiteral("The end.\n");
}

// Joins the rows' sources with nothing between them. Comparing the result with the streamed text
// therefore shows lost, repeated or trimmed characters, line breaks at the row borders included.
QString rowsMarkdown(const QAbstractItemModel *model)
{
    QString out;
    for (int r = 0; r < model->rowCount(); ++r)
        out += model->index(r, 0).data(StreamingBlocksModel::MarkdownRole).toString();
    return out;
}

// Each entry is a map; the tests read its kind, language, content and links. A row that doesn't
// exist has an invalid index, whose data turns into an empty list.
QVariantList rowBlocks(const QAbstractItemModel *model, int row)
{
    return model->index(row, 0).data(StreamingBlocksModel::BlocksRole).toList();
}

// The drawing with neighbouring text blocks run together and the links' numbers left out.
QStringList drawnLoosely(const QVariantList &blocks)
{
    // A link's number depends on which blocks share one text, so the same link can be #link-0 in
    // one drawing and #link-2 in the other. Without its number both read #link.
    static const QRegularExpression number(QStringLiteral("#link-[0-9]+"));
    QStringList out;
    bool lastIsText = false;
    for (const QVariant &b : blocks) {
        const QVariantMap block = b.toMap();
        const bool isText = block.value(QStringLiteral("kind")).toString() == QLatin1String("text");
        QString content = block.value(QStringLiteral("content")).toString();
        content.replace(number, QStringLiteral("#link"));
        // Two text blocks <p>a</p> and <p>b</p> become the single entry "text:<p>a</p><p>b</p>",
        // the same as one block holding both. Any other kind starts a new entry and breaks the
        // run.
        if (isText && lastIsText)
            out.last() += content;
        else
            out.append(block.value(QStringLiteral("kind")).toString()
                + block.value(QStringLiteral("language")).toString() + QLatin1Char(':') + content);
        lastIsText = isText;
    }
    return out;
}

QString firstContent(const QAbstractItemModel *model)
{
    const QVariantList blocks = rowBlocks(model, 0);
    // first() must not be called on an empty list, so a row without blocks gives an empty string.
    return blocks.isEmpty() ? QString()
                            : blocks.first().toMap().value(QStringLiteral("content")).toString();
}
} // namespace

class TestStreamingAnswer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstPieceIsDrawnAtOnce()
    {
        StreamingAnswer answer;
        // The tester follows the model's signals and aborts the test when they don't agree with
        // its rows. It is declared after the answer and so is destroyed before the model it
        // watches.
        QAbstractItemModelTester tester(
            answer.blocks(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy active(&answer, &StreamingAnswer::activeChanged);
        answer.setShownSession(QStringLiteral("s"));
        answer.begin(QStringLiteral("s"));
        // Beginning an answer doesn't show it yet; the bubble appears with the first text that can
        // be drawn.
        QVERIFY(!answer.isActive());
        QCOMPARE(answer.blocks()->rowCount(), 0);
        answer.append(QStringLiteral("s"), QStringLiteral("Hello **wor"));
        QVERIFY(answer.isActive());
        QCOMPARE(active.size(), 1);
        QCOMPARE(answer.blocks()->rowCount(), 1);
        // The bold marker has no closing pair so far, so its asterisks are drawn as plain text and
        // the paragraph is closed anyway.
        QCOMPARE(firstContent(answer.blocks()), QStringLiteral("<p>Hello **wor</p>"));
    }

    // Pieces that arrive together are drawn together: one change for a burst, and the text of
    // the whole burst drawn by it.
    void burstsAreDrawnOnce()
    {
        StreamingAnswer answer;
        QAbstractItemModelTester tester(
            answer.blocks(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        answer.setShownSession(QStringLiteral("s"));
        answer.begin(QStringLiteral("s"));
        // This piece is drawn at once and starts the interval that the burst has to wait for. The
        // spy is made after it, so it counts the later drawings alone.
        answer.append(QStringLiteral("s"), QStringLiteral("a"));
        QSignalSpy changed(answer.blocks(), &QAbstractItemModel::dataChanged);
        for (int i = 0; i < 200; ++i)
            answer.append(QStringLiteral("s"), QStringLiteral("b"));
        // The loop never returns to the event loop, so the timer for the next drawing can't have
        // fired yet.
        QCOMPARE(changed.size(), 0);
        QVERIFY(changed.wait(1000));
        QCOMPARE(changed.size(), 1);
        // The single change must show the first "a" followed by all 200 of the "b" pieces.
        QCOMPARE(firstContent(answer.blocks()),
            QStringLiteral("<p>a%1</p>").arg(QString(200, QLatin1Char('b'))));
        // Nothing new: no more drawings.
        QVERIFY(!changed.wait(kSettleMs * 2));
        // A piece after a quiet spell shows at once again.
        answer.append(QStringLiteral("s"), QStringLiteral("c"));
        // Checked without waiting: once the interval has passed, the change is signalled inside
        // append itself.
        QCOMPARE(changed.size(), 2);
    }

    // Streamed in pieces of several sizes, the rows grow only at the end, only the last row
    // changes, each full row holds a few KB, and every row draws exactly its own source.
    void rowsGrowAtTheEnd_data()
    {
        // At 13 characters the cuts fall inside links, fences and table lines. A million is more
        // than the whole text, so a single append has to fill many rows.
        QTest::addColumn<int>("pieceSize");
        QTest::addRow("tiny pieces") << 13;
        QTest::addRow("network sized pieces") << 800;
        QTest::addRow("one piece") << 1000000;
    }

    void rowsGrowAtTheEnd()
    {
        QFETCH(int, pieceSize);
        const QString text = longAnswer(60);
        QStringList faults; // outlives the answer, whose end resets the rows
        StreamingAnswer answer;
        QAbstractItemModel *model = answer.blocks();
        QAbstractItemModelTester tester(
            model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Several rows may be added by one piece, but each needs its own signal and must be the
        // last row at that moment. Faults are collected and checked later, so one run reports them
        // all.
        connect(model, &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex &, int first, int last) {
                if (first != last || last != model->rowCount() - 1)
                    faults.append(QStringLiteral("rows %1-%2 inserted, not one at the end")
                                      .arg(first)
                                      .arg(last));
            });
        // A row that has another after it is finished, and drawing it again would be wasted work
        // that grows with the answer.
        connect(model, &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex &from, const QModelIndex &to) {
                if (from.row() != to.row() || to.row() != model->rowCount() - 1)
                    faults.append(QStringLiteral("rows %1-%2 changed, not the last")
                                      .arg(from.row())
                                      .arg(to.row()));
            });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
            [&] { faults.append(QStringLiteral("a row removed")); });
        // The connection is kept so that it can be cut before the answer is destroyed, which
        // resets the model as well.
        const auto resets = connect(model, &QAbstractItemModel::modelReset, this,
            [&] { faults.append(QStringLiteral("a reset")); });

        answer.setShownSession(QStringLiteral("s"));
        answer.begin(QStringLiteral("s"));
        int pieces = 0;
        // mid() stops at the end of the text, so the last piece may be shorter than the others.
        for (qsizetype at = 0; at < text.size(); at += pieceSize) {
            answer.append(QStringLiteral("s"), text.mid(at, pieceSize));
            // Gives the timed drawings a chance to run in the middle of the stream: with 13
            // characters a piece that is after every 520. Otherwise nearly everything would be
            // drawn in one go at the end.
            if (++pieces % 40 == 0)
                QTest::qWait(kSettleMs);
        }
        // The last pieces may still be waiting for their drawing.
        QTest::qWait(kSettleMs);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        disconnect(resets);

        QCOMPARE(rowsMarkdown(model), text);
        const MarkdownRenderer renderer;
        const int rows = model->rowCount();
        // Each full row holds at least kRowSource characters, and one more row may be part full,
        // which gives the upper bound. The lower one allows rows of about four times that size,
        // since a row can't end inside a block. A text of ten times kRowSource may have 2 to 11
        // rows.
        QVERIFY2(rows >= text.size() / (4 * StreamingBlocksModel::kRowSource)
                && rows <= text.size() / StreamingBlocksModel::kRowSource + 1,
            qPrintable(QString::number(rows)));
        // A full row draws as its text does; the last one, still filling, draws each of its
        // blocks apart.
        for (int r = 0; r < rows; ++r) {
            const QString source
                = model->index(r, 0).data(StreamingBlocksModel::MarkdownRole).toString();
            if (r < rows - 1) {
                QVERIFY(source.size() >= StreamingBlocksModel::kRowSource);
                // Drawing the row's own source afresh must give identical blocks, link numbers
                // included, so a row depends on nothing outside it.
                QCOMPARE(rowBlocks(model, r), renderer.blocks(source));
            } else {
                // Compared loosely because the renderer joins neighbouring text blocks and numbers
                // their links together, while the filling row keeps them apart.
                QCOMPARE(drawnLoosely(rowBlocks(model, r)), drawnLoosely(renderer.blocks(source)));
                // Shows that the blocks really are apart; if they had been joined already, the
                // loose comparison alone wouldn't notice.
                QVERIFY(rowBlocks(model, r).size() > renderer.blocks(source).size());
            }
        }
    }

    void endRemovesTheBubbleAtOnce()
    {
        StreamingAnswer answer;
        QAbstractItemModelTester tester(
            answer.blocks(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        answer.setShownSession(QStringLiteral("s"));
        answer.begin(QStringLiteral("s"));
        answer.append(QStringLiteral("s"), QStringLiteral("Para one.\n\nPara two"));
        answer.append(
            QStringLiteral("s"), QStringLiteral(" continues")); // waits for the next drawing
        // Ends the answer while a drawing is still due. The rows must be gone when this call
        // returns, with no turn of the event loop.
        answer.end(QStringLiteral("s"));
        QVERIFY(!answer.isActive());
        QCOMPARE(answer.blocks()->rowCount(), 0);
        // A late piece, and the drawing that was due, draw nothing.
        answer.append(QStringLiteral("s"), QStringLiteral("late"));
        // Long enough for a leftover timer to fire, which would bring the bubble back if ending
        // hadn't dealt with it.
        QTest::qWait(kSettleMs);
        QCOMPARE(answer.blocks()->rowCount(), 0);
        QVERIFY(!answer.isActive());
    }

    // Several conversations stream at once; only the one shown is drawn, and each keeps its text.
    void onlyTheShownAnswerIsDrawn_data()
    {
        QTest::addColumn<QStringList>("steps"); // "show X", "begin X", "end X", "X:text"
        QTest::addColumn<QString>("drawn"); // the markdown of the rows at the end
        QTest::addColumn<bool>("active");
        QTest::addRow("other conversation streams")
            << QStringList { "show a", "begin a", "begin b", "a:one", "b:two" } << "one" << true;
        QTest::addRow("switch to the other")
            << QStringList { "show a", "begin a", "begin b", "a:one", "b:two", "show b" } << "two"
            << true;
        // The second part arrives while another conversation is shown. It must be kept though it
        // isn't drawn, and the rows are rebuilt from the whole text on return.
        QTest::addRow("switch back keeps the text")
            << QStringList { "show a", "begin a", "a:one\n\n", "show b", "a:more", "show a" }
            << "one\n\nmore" << true;
        QTest::addRow("other ends")
            << QStringList { "show a", "begin a", "begin b", "a:one", "b:two", "end b" } << "one"
            << true;
        QTest::addRow("shown ends") << QStringList { "show a", "begin a", "begin b", "a:one",
            "b:two", "end a" } << "" << false;
        QTest::addRow("shown has none")
            << QStringList { "show c", "begin a", "a:one" } << "" << false;
        // A second begin for the same conversation drops the text gathered so far instead of
        // adding to it.
        QTest::addRow("begin again starts over")
            << QStringList { "show a", "begin a", "a:one", "begin a", "a:two" } << "two" << true;
        // An empty piece counts as no text, so the answer stays inactive.
        QTest::addRow("begun, nothing yet")
            << QStringList { "show a", "begin a", "a:" } << "" << false;
        // A line with pipes may be a paragraph or the head of a table, and the next line decides.
        // Holding it back avoids showing it as a paragraph first.
        QTest::addRow("table header waits for its delimiter")
            << QStringList { "show a", "begin a", "a:| a | b |\n" } << "" << false;
        // The start of the delimiter line is enough to settle it; the row then holds both lines,
        // though the second is unfinished.
        QTest::addRow("then shows as a table")
            << QStringList { "show a", "begin a", "a:| a | b |\n", "a:|--" } << "| a | b |\n|--"
            << true;
    }

    void onlyTheShownAnswerIsDrawn()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, drawn);
        QFETCH(bool, active);
        StreamingAnswer answer;
        QAbstractItemModelTester tester(
            answer.blocks(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The numbers given to mid() are the lengths of the command words with their space. Any
        // other step is split at its first colon, and later colons stay in the text.
        for (const QString &step : steps) {
            if (step.startsWith(QLatin1String("show ")))
                answer.setShownSession(step.mid(5));
            else if (step.startsWith(QLatin1String("begin ")))
                answer.begin(step.mid(6));
            else if (step.startsWith(QLatin1String("end ")))
                answer.end(step.mid(4));
            else
                answer.append(
                    step.section(QLatin1Char(':'), 0, 0), step.section(QLatin1Char(':'), 1));
            // Every step gets its due drawing before the next, so the rows are checked after real
            // redraws and not after one burst.
            QTest::qWait(kSettleMs);
        }
        QCOMPARE(rowsMarkdown(answer.blocks()), drawn);
        QCOMPARE(answer.isActive(), active);
    }

    // Links keep their numbers across the blocks joined into one rich text.
    void linksAreNumberedAcrossJoinedBlocks()
    {
        StreamingAnswer answer;
        answer.setShownSession(QStringLiteral("s"));
        answer.begin(QStringLiteral("s"));
        // Repeated until it alone is as long as a full row. Together with the links in front, it
        // makes the first row complete, so its text blocks are joined, and pushes "End" into a
        // second row.
        QString filler;
        while (filler.size() < StreamingBlocksModel::kRowSource)
            filler += QStringLiteral("A paragraph that fills the first row.\n\n");
        answer.append(QStringLiteral("s"),
            QStringLiteral("[a](https://a.example)\n\n[b](https://b.example)\n\n"
                           "x [c](https://c.example)\n\n")
                + filler + QStringLiteral("End\n"));
        QCOMPARE(answer.blocks()->rowCount(), 2);
        // The three link paragraphs and the filler are all text, so they sit in one block with one
        // list of links.
        const QVariantMap block = rowBlocks(answer.blocks(), 0).first().toMap();
        // The addresses are listed in reading order, and the number in #link-N is the position in
        // this list: #link-1 stands for the address of b. Numbering each paragraph on its own
        // would make all three #link-0.
        QCOMPARE(block.value(QStringLiteral("links")).toStringList(),
            (QStringList { "https://a.example", "https://b.example", "https://c.example" }));
        const QString html = block.value(QStringLiteral("content")).toString();
        QVERIFY(html.contains(QLatin1String("#link-0")) && html.contains(QLatin1String("#link-1"))
            && html.contains(QLatin1String("#link-2")));
    }
};

QTEST_GUILESS_MAIN(TestStreamingAnswer)
#include "tst_streaming_answer.moc"
