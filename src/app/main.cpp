#include "app/app_setup.h"
#include "app/ask_command.h"
#include "app/caret_blink_pause.h"
#include "app/command_line_runner.h"
#include "app/desktop_file_chooser.h"
#include "app/navigator.h"
#include "app/quit_on_signal.h"
#include "app/search_command.h"

#include "app/ask_server.h"
#include "app/window_presence.h"
#include "quick_ask_window.h"
#include "screens/settings/quick_ask_shortcut_state.h"
#include "platform/deep_link_source.h"
#include "settings/settings.h"
#include "app/tray_start.h"
#include "idle_probe.h"
#include "platform/heap_arenas.h"
#include "platform/loadable_module.h"
#include "settings/command_line_verb.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>

Q_IMPORT_QML_PLUGIN(QuillmatePlugin)

namespace {
// The shared objects (libraries and plugins) the process has mapped, by distinct file.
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

// For the start-up benchmark: print "FIRST_FRAME" once the first frame showing a routed screen
// (past the spinner) has been presented, then quit.
void exitAfterFirstScreenFrame(QQuickWindow *window)
{
    auto routed = std::make_shared<std::atomic<bool>>(false);
    auto armed = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(Navigator::instance(), &Navigator::screenChanged, window, [routed] {
        if (Navigator::instance()->screen() != Navigator::Starting)
            *routed = true;
    });
    // The render loop may run on its own thread: only atomics are touched there.
    QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, [routed, armed] {
        if (*routed)
            *armed = true;
    }, Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [armed] {
        if (armed->exchange(false)) {
            std::puts("FIRST_FRAME");
            // After the line the benchmark times: what the first frame took in libraries.
            std::printf("SHARED_OBJECTS %d\n", mappedSharedObjects());
            std::fflush(stdout);
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
    }, Qt::DirectConnection);
}
} // namespace

int main(int argc, char *argv[])
{
    limitHeapArenas();
    // --- search verb: prints and ends, needing no display ---
    if (SearchCommand::isRequested(argc, argv)) {
        QCoreApplication app(argc, argv);
        return SearchCommand::runFromCommandLine();
    }
    // --- end of search verb ---
    // --- ask verb: a question from the command line, answered without a display ---
    if (AskCommand::isRequested(argc, argv) && !AppSetup::asksOnlyToPrint(argc, argv)) {
        QCoreApplication app(argc, argv);
        return AskCommand::run(app);
    }
    // --- end of ask verb ---
    // Help and version only print: no display for them either.
    if (AppSetup::asksOnlyToPrint(argc, argv)) {
        QCoreApplication app(argc, argv);
        if (const std::optional<int> code = AppSetup::printAsked(app))
            return *code;
    }
    // A command-line verb (--export, --import, ...) needs no display either.
    if (CommandLineVerb::requested(argc, argv)) {
        QCoreApplication app(argc, argv);
        return CommandLineRunner::run(app);
    }
    // The export's save dialog is the desktop's file chooser where a portal offers one.
    DesktopFileChooser::preferPortal();
    // A tray needs Qt Widgets and a QApplication: only a start with close-to-tray on loads them
    // (from the tray module); any other runs a QGuiApplication.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString modules = LoadableModule::defaultDirectory();
    const bool trayWanted = TrayStart::wanted(arguments);
    std::unique_ptr<QGuiApplication> application(trayWanted ? TrayStart::createApplication(modules, argc, argv)
                                                            : nullptr);
    if (!application)
        application = std::make_unique<QGuiApplication>(argc, argv);
    QGuiApplication &app = *application;
    const AppSetup setup = AppSetup::prepare(app);
    if (setup.exitCode)
        return *setup.exitCode;
    QuitOnSignal::install(app);
    CaretBlinkPause caretBlinkPause; // an idle window draws nothing

    // The key read waits on the keyring over D-Bus: start it first, so it overlaps loading QML.
    AppSetup::startRouting();
    QQmlApplicationEngine engine;
    // The module's qmldir lives at qrc:/Quillmate/: files in its subfolders find their siblings
    // through "import Quillmate" only with this import path.
    engine.addImportPath(QStringLiteral("qrc:/"));
    // Started for the quick-ask window alone: the main window is made (its chat screen asks)
    // but stays hidden until Ctrl+Enter asks for it.
    if (setup.quickAskOnly)
        engine.setInitialProperties({ { QStringLiteral("visible"), false } });
    engine.load(QUrl(QStringLiteral("qrc:/Quillmate/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    // --- Tray and the one window ---
    if (auto *window = qobject_cast<QWindow *>(engine.rootObjects().first())) {
        WindowPresence *presence = WindowPresence::instance();
        presence->attach(window);
        // Closing only hides when asked to and when there is a tray to come back through.
        presence->setTrayShown(TrayStart::showIcon(trayWanted, modules, &app));
        if (presence->closeToTray())
            QGuiApplication::setQuitOnLastWindowClosed(false);
        const auto comeForwardOnLinks = [presence] {
            if (DeepLinkSource *links = DeepLinkSource::instance())
                QObject::connect(links, &DeepLinkSource::activationRequested, presence, &WindowPresence::bringToFront);
        };
        // A start that waits for a command becomes the single instance only once it has ended.
        if (Navigator::instance()->waitingForCommand())
            QObject::connect(Navigator::instance(), &Navigator::waitingForCommandChanged, presence, comeForwardOnLinks,
                             Qt::SingleShotConnection);
        else
            comeForwardOnLinks();
    }
    // --- end of tray ---
    // --- Quick-ask window: from --quick-ask, a later start's hand-over or the desktop shortcut ---
    QuickAskWindow quickAsk(&engine);
    quickAsk.setOnlyWindow(setup.quickAskOnly);
    if (setup.askServer)
        QObject::connect(setup.askServer, &AskServer::quickAskRequested, &quickAsk, &QuickAskWindow::show);
    QObject::connect(QuickAskShortcutState::instance(), &QuickAskShortcutState::quickAskRequested, &quickAsk,
                     &QuickAskWindow::show);
    if (setup.quickAskOnly)
        quickAsk.show();
    // --- end of quick-ask window ---
    if (qEnvironmentVariableIsSet("QUILLMATE_EXIT_AFTER_FIRST_FRAME")) {
        if (auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first()))
            exitAfterFirstScreenFrame(window);
    }
    if (auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first()))
        IdleProbe::startIfRequested(window);
    const int code = app.exec();
    AppSetup::shutdown();
    return code;
}
