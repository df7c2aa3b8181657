// JSON from outside within bounds: nesting and size limits refuse hostile replies before they
// are built; everything else parses as before.
#include "base/bounded_json.h"

#include <QTest>

#include <string>

namespace {
// Gives `levels` opening characters followed by as many closing ones, so nested(2) is "[[]]". The
// count must not be negative: the cast to size_t would turn it into a huge length.
std::string nested(int levels, char open = '[', char close = ']')
{
    return std::string(std::size_t(levels), open) + std::string(std::size_t(levels), close);
}
} // namespace

class TestBoundedJson : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bounds_data();
    void bounds();
    void memberOrderKept();
    void errorTextOfInvalidJson();
};

void TestBoundedJson::bounds_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addRow("flat object") << QByteArray(R"({"a":1,"b":[1,2]})") << true;
    // This row and the next pin the limit from both sides: 64 levels still parse, one more is
    // refused.
    QTest::addRow("64 levels") << QByteArray::fromStdString(nested(64)) << true;
    QTest::addRow("65 levels") << QByteArray::fromStdString(nested(65)) << false;
    QTest::addRow("100000 levels of lists") << QByteArray::fromStdString(nested(100000)) << false;
    // Two levels are open before the 70000 brackets start, and the end closes only one list and
    // one object, so the text is both too deep and unbalanced.
    QTest::addRow("deep objects inside a reply")
        << QByteArray::fromStdString(R"({"choices":[)" + std::string(70000, '[') + "]}") << false;
    QTest::addRow("deep, then cut short") << QByteArray::fromStdString(std::string(100000, '{')) << false;
    // Builds 100001 numbers in a single list. The row shows that the limit counts nesting, not
    // elements, and that 200003 bytes stay within the default size limit.
    std::string flat = "[";
    for (int i = 0; i < 100000; ++i)
        flat += "1,";
    QTest::addRow("long but flat") << QByteArray::fromStdString(flat + "1]") << true;
    QTest::addRow("not JSON") << QByteArray("<html>") << false;
    QTest::addRow("empty") << QByteArray() << false;
}

void TestBoundedJson::bounds()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    // The view borrows the bytes of `text`, which has to outlive both parses.
    const std::string_view view(text.constData(), std::size_t(text.size()));
    // Each flag is cleared only by BoundedJson::Error; an exception of another type would escape
    // the slot instead of counting as a refusal.
    bool ordered = true;
    bool plain = true;
    try {
        BoundedJson::parseOrdered(view);
    } catch (const BoundedJson::Error &) {
        ordered = false;
    }
    try {
        BoundedJson::parse(view);
    } catch (const BoundedJson::Error &) {
        plain = false;
    }
    QCOMPARE(ordered, accepted);
    QCOMPARE(plain, accepted);
}

void TestBoundedJson::memberOrderKept()
{
    // Sorted members would put "a" first, so the same text coming back proves that the order of
    // the input is kept.
    QCOMPARE(BoundedJson::parseOrdered(R"({"z":1,"a":2})").dump(), std::string(R"({"z":1,"a":2})"));
    // A size limit below the text's size refuses it.
    QVERIFY_THROWS_EXCEPTION(BoundedJson::Error, BoundedJson::parse("[1,2,3]", 64, 4));
}

void TestBoundedJson::errorTextOfInvalidJson()
{
    try {
        BoundedJson::parseOrdered("{bad");
        QFAIL("no error");
    } catch (const BoundedJson::Error &error) {
        // The parser's own words stay: they reach the user after a fixed prefix.
        QVERIFY2(std::string(error.what()).rfind("[json.exception.parse_error", 0) == 0, error.what());
    }
    try {
        BoundedJson::parseOrdered(nested(65));
        QFAIL("no error");
    } catch (const BoundedJson::Error &error) {
        // The whole text is compared here, while for invalid JSON only the start is, since the
        // rest is the parser's wording.
        QCOMPARE(std::string(error.what()), std::string("The reply is nested deeper than 64 levels"));
    }
}

QTEST_GUILESS_MAIN(TestBoundedJson)
#include "tst_bounded_json.moc"
