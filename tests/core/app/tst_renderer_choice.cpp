// The scene-graph backend the window starts with: software where OpenGL itself would be drawn in
// software, the user's choice and a GPU left alone.
#include "app/renderer_choice.h"

#include <QTest>

using RendererChoice::Backend;
using RendererChoice::Facts;
// Makes the enum known to the meta-type system, through which QTest stores the values of a table
// column and QFETCH reads them back.
Q_DECLARE_METATYPE(RendererChoice::Backend)

class TestRendererChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choose_data();
    void choose();
};

void TestRendererChoice::choose_data()
{
    QTest::addColumn<QString>("quickBackend");
    QTest::addColumn<QString>("rhiBackend");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("glForcedSoftware");
    QTest::addColumn<bool>("gpu");
    QTest::addColumn<bool>("virtualDisplay");
    QTest::addColumn<Backend>("expected");

    QTest::addRow("GPU, real display") << "" << "" << "xcb" << false << true << false << Backend::Default;
    QTest::addRow("GPU, Wayland") << "" << "" << "wayland" << false << true << false << Backend::Default;
    QTest::addRow("no GPU") << "" << "" << "" << false << false << false << Backend::Software;
    QTest::addRow("no GPU, xcb") << "" << "" << "xcb" << false << false << false << Backend::Software;
    // A GPU is present here, yet the virtual display outweighs it and the answer is software. Set
    // against the first row, this shows that a render node alone does not settle the choice.
    QTest::addRow("GPU but Xvfb") << "" << "" << "" << false << true << true << Backend::Software;
    QTest::addRow("GPU but software GL forced") << "" << "" << "xcb" << true << true << false << Backend::Software;
    // Both other facts speak for software (no GPU, a virtual display), and still the result is
    // Default: a backend named by the user has to win before the hardware is looked at.
    QTest::addRow("user chose a Quick backend") << "opengl" << "" << "xcb" << false << false << true << Backend::Default;
    QTest::addRow("user chose software") << "software" << "" << "" << false << false << false << Backend::Default;
    QTest::addRow("user chose an RHI backend") << "" << "opengl" << "" << false << false << false << Backend::Default;
    QTest::addRow("offscreen platform") << "" << "" << "offscreen" << false << false << false << Backend::Default;
    // Options may follow the platform name after a colon. With no GPU in this row, a plain
    // comparison with "offscreen" would miss and give Software.
    QTest::addRow("offscreen platform with options") << "" << "" << "offscreen:size=10x10" << false << false << false
                                                     << Backend::Default;
}

void TestRendererChoice::choose()
{
    QFETCH(QString, quickBackend);
    QFETCH(QString, rhiBackend);
    QFETCH(QString, platform);
    QFETCH(bool, glForcedSoftware);
    QFETCH(bool, gpu);
    QFETCH(bool, virtualDisplay);
    QFETCH(Backend, expected);
    // The facts are filled in from the row instead of being gathered from the machine, so the
    // outcome does not depend on the display or GPU the test happens to run on.
    Facts facts;
    facts.quickBackend = quickBackend;
    facts.rhiBackend = rhiBackend;
    facts.platform = platform;
    facts.glForcedSoftware = glForcedSoftware;
    facts.hasGpuRenderNode = gpu;
    facts.displayIsVirtual = virtualDisplay;
    QCOMPARE(RendererChoice::choose(facts), expected);
}

QTEST_GUILESS_MAIN(TestRendererChoice)
#include "tst_renderer_choice.moc"
