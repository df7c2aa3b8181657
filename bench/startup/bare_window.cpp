// The yardstick for the start-up benchmark: a bare Qt Quick Controls window (Material, dark) with
// one label, that prints "FIRST_FRAME" after its first presented frame, then the number of shared
// objects it has mapped ("SHARED_OBJECTS n"), and quits.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {
// The shared objects (libraries and plugins) the process has mapped, by distinct file: counted
// the same way as quillmate counts its own.
int mappedSharedObjects()
{
    std::FILE *maps = std::fopen("/proc/self/maps", "r");
    if (!maps)
        return -1;
    std::set<std::string> files;
    char line[4096];
    while (std::fgets(line, sizeof line, maps)) {
        const char *path = std::strchr(line, '/');
        if (path && std::strstr(path, ".so"))
            files.insert(path);
    }
    std::fclose(maps);
    return int(files.size());
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
ApplicationWindow {
    width: 1100; height: 760; visible: true; title: "Bare"
    Material.theme: Material.Dark
    Label { anchors.centerIn: parent; text: "Hello" }
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    bool done = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&done] {
        if (done)
            return;
        done = true;
        std::puts("FIRST_FRAME");
        std::printf("SHARED_OBJECTS %d\n", mappedSharedObjects());
        std::fflush(stdout);
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }, Qt::DirectConnection);
    return app.exec();
}
