/*
 * Measures the colour maps of the light and dark themes against the contrast each text and
 * background pair must reach. The pairs come from ThemeColors::contrastPairs(), so a pair added
 * there is tested in both themes with no change here. Each pair is first flattened to opaque
 * colours, a translucent background before the foreground that lies on it, and the ratio is taken
 * last. The other tests check the ratio formula against known values, that both themes hold the
 * same names, and that the kinds of highlighted code differ in colour.
 */
#include "screens/settings/theme_colors.h"

#include <QTest>

// Every text/background pair the screens draw reaches WCAG AA in both themes.
class TestThemeColors : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void contrast_data();
    void contrast();
    void ratioFormula_data();
    void ratioFormula();
    void bothThemesNameTheSameColours();
    void codeKindsAreTold_data();
    void codeKindsAreTold();
};

void TestThemeColors::contrast_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("foreground");
    QTest::addColumn<QString>("background");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<QString>("under");
    for (const bool dark : { false, true }) {
        for (const ThemeColors::ContrastPair &p : ThemeColors::contrastPairs()) {
            // The optional parts keep row names apart when the same two colours are listed again
            // over another layer or at a lower opacity.
            QTest::addRow("%s %s on %s%s%s%s", dark ? "dark" : "light", qPrintable(p.foreground),
                          qPrintable(p.background), p.under.isEmpty() ? "" : " over ",
                          qPrintable(p.under), p.opacity < 1.0 ? " (faded)" : "")
                << dark << p.foreground << p.background << p.minimum << p.opacity << p.under;
        }
    }
}

void TestThemeColors::contrast()
{
    QFETCH(bool, dark);
    QFETCH(QString, foreground);
    QFETCH(QString, background);
    QFETCH(double, minimum);
    QFETCH(double, opacity);
    QFETCH(QString, under);
    const QVariantMap colors = ThemeColors::colors(dark);
    // A missing key would give an invalid colour further down, so the names are checked first and
    // the failure shows which one is absent.
    QVERIFY2(colors.contains(foreground), qPrintable(foreground));
    QVERIFY2(colors.contains(background), qPrintable(background));
    QColor bg = colors.value(background).value<QColor>();
    if (!under.isEmpty()) {
        // A translucent layer (the code block) over an opaque one (a bubble).
        QVERIFY2(colors.contains(under), qPrintable(under));
        // An opaque background would hide the layer below it, so a pair that names one must have a
        // background that lets it through.
        QVERIFY(bg.alpha() < 255);
        bg = ThemeColors::blend(bg, 1.0, colors.value(under).value<QColor>());
    }
    QCOMPARE(bg.alpha(), 255); // a ratio needs an opaque background
    // The foreground is blended onto the flattened background, not the raw one, so bg has to be
    // final before this line.
    const QColor fg = ThemeColors::blend(colors.value(foreground).value<QColor>(), opacity, bg);
    const double ratio = ThemeColors::contrastRatio(fg, bg);
    QVERIFY2(ratio >= minimum, qPrintable(QStringLiteral("%1 on %2: %3:1, needs %4:1")
                                              .arg(fg.name(), bg.name())
                                              .arg(ratio, 0, 'f', 2)
                                              .arg(minimum)));
}

void TestThemeColors::ratioFormula_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    // The formula is (lighter + 0.05) / (darker + 0.05) on relative luminance, so white on black
    // gives 1.05 / 0.05 = 21, the highest ratio there is.
    QTest::addRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::addRow("same colour") << QColor(0x3A, 0x4D, 0xB7) << QColor(0x3A, 0x4D, 0xB7) << 1.0;
    QTest::addRow("order does not matter") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    // The brand blue on the dark window: the selected tab's old colour, too dark to read.
    QTest::addRow("brand blue on dark") << QColor(0x3A, 0x4D, 0xB7) << QColor(0x12, 0x12, 0x12) << 2.61;
    // A value just under the 4.5 that AA asks of normal text, so a small error in the formula
    // would move it across the limit.
    QTest::addRow("grey 777 on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
}

void TestThemeColors::ratioFormula()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    // The expected ratios are rounded to two decimals, hence the tolerance of 0.01.
    QVERIFY2(qAbs(ThemeColors::contrastRatio(a, b) - ratio) < 0.01,
             qPrintable(QString::number(ThemeColors::contrastRatio(a, b))));
}

void TestThemeColors::bothThemesNameTheSameColours()
{
    // QVariantMap keeps its keys sorted, so the key lists are equal whatever order the colours
    // were inserted in.
    QCOMPARE(ThemeColors::colors(true).keys(), ThemeColors::colors(false).keys());
    QVERIFY(ThemeColors::colors(true).value(QStringLiteral("background"))
            != ThemeColors::colors(false).value(QStringLiteral("background")));
}

void TestThemeColors::codeKindsAreTold_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addRow("light") << false;
    QTest::addRow("dark") << true;
}

// Keywords, strings and comments of highlighted code look different from each other and from
// the plain code around them.
void TestThemeColors::codeKindsAreTold()
{
    QFETCH(bool, dark);
    const QVariantMap colors = ThemeColors::colors(dark);
    const QStringList told = { QStringLiteral("text"), QStringLiteral("codeKeyword"),
                               QStringLiteral("codeString"), QStringLiteral("codeComment"),
                               QStringLiteral("codeType"), QStringLiteral("codeNumber") };
    for (const QString &name : told)
        QVERIFY2(ThemeColors::codeColourNames().contains(name) || name == QLatin1String("text"), qPrintable(name));
    // Starting j at i + 1 compares each pair once and no name with itself: six names give 15
    // comparisons.
    for (qsizetype i = 0; i < told.size(); ++i) {
        for (qsizetype j = i + 1; j < told.size(); ++j) {
            QVERIFY2(colors.value(told.at(i)) != colors.value(told.at(j)),
                     qPrintable(told.at(i) + QStringLiteral(" = ") + told.at(j)));
        }
    }
}

QTEST_GUILESS_MAIN(TestThemeColors)
#include "tst_theme_colors.moc"
