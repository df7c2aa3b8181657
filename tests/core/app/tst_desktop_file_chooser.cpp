// The save dialog goes through the desktop portal's file chooser when the portal theme plugin is
// installed and nobody chose a platform theme; a chosen theme is never overridden.
#include "app/desktop_file_chooser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestDesktopFileChooser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void preferPortal_data();
    void preferPortal();
};

void TestDesktopFileChooser::preferPortal_data()
{
    QTest::addColumn<QByteArray>("given"); // QT_QPA_PLATFORMTHEME before; "-" for unset
    QTest::addColumn<bool>("pluginInstalled");
    QTest::addColumn<QByteArray>("after");
    QTest::addRow("plugin, no theme chosen") << QByteArray("-") << true << QByteArray("xdgdesktopportal");
    QTest::addRow("plugin, empty theme variable") << QByteArray("") << true << QByteArray("xdgdesktopportal");
    QTest::addRow("no plugin") << QByteArray("-") << false << QByteArray();
    QTest::addRow("theme chosen by the user") << QByteArray("gtk3") << true << QByteArray("gtk3");
}

void TestDesktopFileChooser::preferPortal()
{
    QFETCH(QByteArray, given);
    QFETCH(bool, pluginInstalled);
    QFETCH(QByteArray, after);
    QTemporaryDir plugins;
    if (pluginInstalled) {
        QVERIFY(QDir(plugins.path()).mkpath(QStringLiteral("platformthemes")));
        QFile plugin(DesktopFileChooser::portalThemePlugin(plugins.path()));
        QVERIFY(plugin.open(QIODevice::WriteOnly));
    }
    if (given == "-")
        qunsetenv("QT_QPA_PLATFORMTHEME");
    else
        qputenv("QT_QPA_PLATFORMTHEME", given);
    QCOMPARE(DesktopFileChooser::preferPortal(plugins.path()), after == "xdgdesktopportal");
    QCOMPARE(qgetenv("QT_QPA_PLATFORMTHEME"), after);
    qunsetenv("QT_QPA_PLATFORMTHEME");
}

QTEST_GUILESS_MAIN(TestDesktopFileChooser)
#include "tst_desktop_file_chooser.moc"
