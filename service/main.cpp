// quillmate-service: the companion server of Quillmate.
#include "registration_access.h"
#include "service_config.h"
#include "service_server.h"

#include <QGuiApplication>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>

// Starts up in a fixed order: settings, data directory, Qt, signals, then the server. Returns 2
// for unusable arguments, 1 when starting or serving fails, and 0 after help or a normal stop.
int main(int argc, char **argv)
{
    const auto parsed = parseServiceConfig(std::vector<std::string>(argv, argv + argc));
    if (parsed.help) {
        std::cout << kServiceUsage;
        return 0;
    }
    if (!parsed.config) {
        std::cerr << "quillmate-service: " << parsed.error << "\n\n" << kServiceUsage;
        return 2;
    }
    const ServiceConfig &config = *parsed.config;

    // Keys and reports are the user's own: nothing we create is readable by others.
    umask(077);
    // A directory that already exists is not an error here, so later starts pass too.
    std::error_code error;
    std::filesystem::create_directories(config.dataDir, error);
    if (error) {
        std::cerr << "quillmate-service: cannot create " << config.dataDir << ": " << error.message() << "\n";
        return 1;
    }

    // Pictures are painted with Qt; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin while this object is built, so the variable has to be set
    // before it; a value set by the user is kept.
    QGuiApplication app(argc, argv);

    // SIGINT/SIGTERM end the server cleanly; the server's threads inherit the blocked mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Must come before the server exists: a thread started earlier would leave the signals
    // unblocked, and one could then kill the process instead of reaching sigwait.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        ServiceServer server(config);
        if (!server.bind()) {
            std::cerr << "quillmate-service: cannot listen on " << config.host << ":" << config.port << "\n";
            return 1;
        }
        // Waits for the first of the two signals outside any signal handler, so it may call
        // ordinary code; stop then lets run return below.
        std::thread([&server, signals] {
            int received = 0;
            sigwait(&signals, &received);
            server.stop();
        }).detach();
        if (const auto warning = RegistrationAccess::startupWarning(config); !warning.empty())
            std::cerr << warning << std::endl;
        if (const auto note = RegistrationAccess::publicUrlNote(config, server.port()); !note.empty())
            std::cerr << note << std::endl;
        // The port is read from the server after bind, and endl flushes the line before run
        // blocks.
        std::cout << "quillmate-service listening on http://" << config.host << ":" << server.port() << " ("
                  << (config.bridgeMode() ? "bridge mode" : "demo mode") << ")" << std::endl;
        if (!server.run()) {
            std::cerr << "quillmate-service: stopped serving on " << config.host << ":" << server.port()
                      << " after an error\n";
            return 1;
        }
    } catch (const std::exception &e) {
        std::cerr << "quillmate-service: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
