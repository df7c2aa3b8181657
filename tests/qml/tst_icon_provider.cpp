// "image://icon/<name>?color=...": the app's glyphs drawn in the colour asked for, at the size
// asked for; an unknown name draws nothing. Also through an engine, as the Icon component uses it.
// "image://asset/<file>": the app's own pictures, scaled, and nothing outside its assets.
#include "asset_image_provider.h"
#include "icon_provider.h"
#include "qml_warnings.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(QuillmatePlugin)

namespace {
// The share of pixels that are drawn at all, and whether every fully drawn one is `color`.
struct Coverage
{
    double drawn = 0;
    bool onlyColor = true;
};
Coverage coverage(const QImage &image, const QColor &color)
{
    Coverage c;
    int drawn = 0;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QColor pixel = argb.pixelColor(x, y);
            if (pixel.alpha() == 0)
                continue;
            ++drawn;
            if (pixel.alpha() == 255 && pixel.rgb() != color.rgb())
                c.onlyColor = false;
        }
    }
    c.drawn = double(drawn) / double(argb.width() * argb.height());
    return c;
}

// What the provider is asked for, from the address the QML side builds.
QString idOf(const QString &address)
{
    return address.mid(QStringLiteral("image://icon/").size());
}
} // namespace

class TestIconProvider : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QmlWarnings::record(); }
    void cleanup() { QUILLMATE_FAIL_ON_QML_WARNINGS(); }
    void glyph_data();
    void glyph();
    void crossedAddsTheStroke();
    void throughTheEngine();
    void asset_data();
    void asset();
};

void TestIconProvider::glyph_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("expectedSize");
    QTest::addColumn<bool>("drawsSomething");
    QTest::addRow("copy in white at the default size") << "copy" << "#ffffff" << QSize() << QSize(20, 20) << true;
    QTest::addRow("stop in the accent colour, 40 px (200 %)") << "stop" << "#bb86fc" << QSize(40, 40) << QSize(40, 40)
                                                              << true;
    QTest::addRow("a name with letters QML writes") << "thumbUp" << "#03dac6" << QSize(24, 24) << QSize(24, 24) << true;
    QTest::addRow("unknown name: transparent") << "no-such-glyph" << "#ffffff" << QSize(20, 20) << QSize(20, 20)
                                              << false;
    QTest::addRow("not a colour: drawn white") << "menu" << "javascript:1" << QSize(20, 20) << QSize(20, 20) << true;
}

void TestIconProvider::glyph()
{
    QFETCH(QString, name);
    QFETCH(QString, color);
    QFETCH(QSize, requested);
    QFETCH(QSize, expectedSize);
    QFETCH(bool, drawsSomething);
    IconProvider provider;
    QSize size;
    const QImage image = provider.requestImage(idOf(IconProvider::address(name, color, false)), &size, requested);
    QCOMPARE(image.size(), expectedSize);
    QCOMPARE(size, expectedSize);
    const QColor expected = QColor::fromString(color).isValid() ? QColor::fromString(color) : QColor(Qt::white);
    const Coverage c = coverage(image, expected);
    if (drawsSomething) {
        // A glyph covers a fair part of its square, in the one colour (edges are antialiased).
        QVERIFY2(c.drawn > 0.1 && c.drawn < 0.9, qPrintable(QString::number(c.drawn)));
        QVERIFY(c.onlyColor);
    } else {
        QCOMPARE(c.drawn, 0.0);
    }
}

// The "eye" crossed out (markdown shown) differs from the plain one along the diagonal.
void TestIconProvider::crossedAddsTheStroke()
{
    IconProvider provider;
    const QSize size(48, 48);
    const QImage plain = provider.requestImage(idOf(IconProvider::address("eye", "#ffffff", false)), nullptr, size);
    const QImage crossed = provider.requestImage(idOf(IconProvider::address("eye", "#ffffff", true)), nullptr, size);
    QVERIFY(coverage(crossed, Qt::white).drawn > coverage(plain, Qt::white).drawn);
    // Near the top-left end of the stroke (3,2 on the 24 grid) only the crossed one is drawn.
    const QPoint corner(4 * 2, 3 * 2);
    QCOMPARE(qAlpha(plain.pixel(corner)), 0);
    QVERIFY(qAlpha(crossed.pixel(corner)) > 0);
}

// The Icon component shows the provider's image at its size, and follows a change of name.
void TestIconProvider::throughTheEngine()
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quillmate\nIcon { name: \"copy\"; size: 24; color: \"#ff0000\" }",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *icon = qobject_cast<QQuickItem *>(object.get());
    QTRY_COMPARE(icon->property("status").toInt(), 1); // Image.Ready
    QCOMPARE(icon->width(), 24.0);
    QCOMPARE(icon->property("source").toUrl().toString(), QStringLiteral("image://icon/copy?color=%23ff0000"));
    icon->setProperty("name", QStringLiteral("no-such-glyph"));
    QTRY_COMPARE(icon->property("status").toInt(), 1);
    icon->setProperty("name", QString());
    QCOMPARE(icon->property("source").toUrl(), QUrl());
}

void TestIconProvider::asset_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("expectedSize");
    QTest::addRow("the logo as it is") << "logo.png" << QSize() << QSize(256, 256);
    QTest::addRow("the logo, 160 high (the sign-in screen)") << "logo.png" << QSize(0, 160) << QSize(160, 160);
    QTest::addRow("the logo in a wide box keeps its shape") << "logo.png" << QSize(200, 72) << QSize(72, 72);
    QTest::addRow("a missing file") << "none.png" << QSize() << QSize(0, 0);
    QTest::addRow("a path out of the folder") << "../Quillmate/qmldir" << QSize() << QSize(0, 0);
    QTest::addRow("a hidden name") << ".hidden.png" << QSize() << QSize(0, 0);
}

void TestIconProvider::asset()
{
    QFETCH(QString, id);
    QFETCH(QSize, requested);
    QFETCH(QSize, expectedSize);
    AssetImageProvider provider;
    QSize size;
    const QImage image = provider.requestImage(id, &size, requested);
    QCOMPARE(image.size(), expectedSize);
    QCOMPARE(size, expectedSize);
    if (!expectedSize.isEmpty())
        QCOMPARE(qAlpha(image.pixel(1, 1)), 0); // the logo's transparent corner
}

QTEST_MAIN(TestIconProvider)
#include "tst_icon_provider.moc"
