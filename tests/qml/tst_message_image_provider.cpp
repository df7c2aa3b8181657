// "image://message/<key>": a message's picture decoded off the UI thread at the size shown,
// never larger; unreadable pictures and unknown keys end in the Image's Error state.
#include "conversation/message_images.h"
#include "message_image_provider.h"
#include "qml_warnings.h"

#include <QBuffer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(QuillmatePlugin)

namespace {
// Encodes a one-colour picture as PNG in memory and returns it as base64, the form that both
// decode() and MessageImages::add() are given below.
QByteArray pngBase64(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64();
}
} // namespace

class TestMessageImageProvider : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Recording is switched on once, ahead of the first test. cleanup() runs after each data row,
    // so a QML warning is charged to the row that raised it.
    void initTestCase() { QmlWarnings::record(); }
    void cleanup() { QUILLMATE_FAIL_ON_QML_WARNINGS(); }
    void shownSize_data();
    void shownSize();
    void decode_data();
    void decode();
    void imageThroughTheEngine_data();
    void imageThroughTheEngine();
};

void TestMessageImageProvider::shownSize_data()
{
    QTest::addColumn<QSize>("full");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("shown");
    // A default QSize is -1 by -1, which stands for no limit on either side.
    QTest::addRow("no request") << QSize(400, 200) << QSize() << QSize(400, 200);
    // A side of 0 sets no limit: the width gives 100/400 = 0.25, and the height follows as 200 *
    // 0.25 = 50.
    QTest::addRow("width only") << QSize(400, 200) << QSize(100, 0) << QSize(100, 50);
    QTest::addRow("height only") << QSize(400, 200) << QSize(0, 50) << QSize(100, 50);
    QTest::addRow("both, width decides") << QSize(400, 200) << QSize(100, 100) << QSize(100, 50);
    // The smaller factor wins, so the picture fits both limits: 300/400 = 0.75 and 30/200 = 0.15,
    // hence 400 * 0.15 = 60 wide and 30 high.
    QTest::addRow("both, height decides") << QSize(400, 200) << QSize(300, 30) << QSize(60, 30);
    QTest::addRow("never enlarged") << QSize(40, 20) << QSize(700, 0) << QSize(40, 20);
    // Scaling by 10/1000 would leave a height of 0.01, which rounds to nothing; the side is held
    // at 1 because an image with a zero side is null.
    QTest::addRow("a thin line keeps a pixel") << QSize(1000, 1) << QSize(10, 0) << QSize(10, 1);
}

void TestMessageImageProvider::shownSize()
{
    QFETCH(QSize, full);
    QFETCH(QSize, requested);
    QFETCH(QSize, shown);
    QCOMPARE(MessageImageDecoding::shownSize(full, requested), shown);
}

void TestMessageImageProvider::decode_data()
{
    QTest::addColumn<QByteArray>("base64");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("size"); // invalid: fails with an error
    QTest::addRow("at the shown width") << pngBase64(200, 100) << QSize(50, 0) << QSize(50, 25);
    QTest::addRow("as it is") << pngBase64(20, 10) << QSize() << QSize(20, 10);
    QTest::addRow("not base64") << QByteArray("%%not base64%%") << QSize(50, 0) << QSize();
    QTest::addRow("base64 of no picture") << QByteArray("bm90IGEgcGljdHVyZQ==") << QSize(50, 0) << QSize();
    QTest::addRow("empty") << QByteArray() << QSize(50, 0) << QSize();
}

void TestMessageImageProvider::decode()
{
    QFETCH(QByteArray, base64);
    QFETCH(QSize, requested);
    QFETCH(QSize, size);
    QString error;
    const QImage image = MessageImageDecoding::decode(base64, requested, &error);
    // The size column also says whether decoding succeeds. An invalid size expects a null image
    // and a filled error text, a valid one expects an image and an empty error.
    QCOMPARE(image.isNull(), !size.isValid());
    if (size.isValid())
        QCOMPARE(image.size(), size);
    QCOMPARE(error.isEmpty(), size.isValid());
}

void TestMessageImageProvider::imageThroughTheEngine_data()
{
    QTest::addColumn<QByteArray>("base64"); // empty: a key nobody registered
    QTest::addColumn<int>("status");
    QTest::addColumn<QSize>("size");
    QTest::addRow("picture at its shown width") << pngBase64(300, 150) << int(1) << QSize(60, 30);
    QTest::addRow("no picture in the bytes") << QByteArray("bm90IGEgcGljdHVyZQ==") << int(3) << QSize();
    QTest::addRow("key no longer registered") << QByteArray() << int(3) << QSize();
}

void TestMessageImageProvider::imageThroughTheEngine()
{
    QFETCH(QByteArray, base64);
    QFETCH(int, status); // Image.Ready 1, Image.Error 3
    QFETCH(QSize, size);
    const QString key = base64.isEmpty() ? QStringLiteral("no-such-key") : MessageImages::add(base64);
    QQmlEngine engine;
    // The module's qmldir lies under qrc:/, so without this path the import of Quillmate in the
    // text below may not resolve.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    // A width of 60 turns the 300 by 150 picture into 60 by 30. With the cache off, a row can't be
    // served a picture loaded earlier.
    component.setData("import QtQuick\nimport Quillmate\n"
                      "Image { property string key; asynchronous: true; cache: false; sourceSize.width: 60;"
                      " source: MessageImages.source(key) }",
                      QUrl());
    // The key is set as an initial property so that the source binding sees it when first
    // evaluated. The pointer is declared after the engine and is therefore destroyed before it.
    std::unique_ptr<QObject> image(component.createWithInitialProperties({ { QStringLiteral("key"), key } }));
    QVERIFY2(image, qPrintable(component.errorString()));
    QCOMPARE(image->property("source").toUrl(), QUrl(QStringLiteral("image://message/") + key));
    // Loading is asynchronous, so this keeps the event loop running until the status arrives or
    // the wait times out.
    QTRY_COMPARE(image->property("status").toInt(), status);
    if (size.isValid())
        QCOMPARE(QSize(image->property("implicitWidth").toInt(), image->property("implicitHeight").toInt()), size);
    // Takes back the add() above; the row with the unknown key registered nothing.
    if (!base64.isEmpty())
        MessageImages::remove(key);
}

QTEST_MAIN(TestMessageImageProvider)
#include "tst_message_image_provider.moc"
