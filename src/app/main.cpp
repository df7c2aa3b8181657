#include "app/app_setup.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(QuillmatePlugin)

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const AppSetup setup = AppSetup::prepare(app);
    if (setup.exitCode)
        return *setup.exitCode;

    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/Quillmate/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    AppSetup::startRouting();
    const int code = app.exec();
    AppSetup::shutdown();
    return code;
}
