#pragma once

#include <QFont>
#include <QString>

#include <optional>

class AskServer;
class QCoreApplication;
class QGuiApplication;

// What the program does around its root view: name, locale, settings, look, platform services.
struct AppSetup
{
    /// Set when the program must end at once (help shown, bad settings, link handed over).
    std::optional<int> exitCode;
    /// Started by `--quick-ask` with no Quillmate running: only the quick-ask window shows.
    bool quickAskOnly = false;
    /// Receives the questions and quick-ask requests of later starts.
    AskServer *askServer = nullptr;

    static AppSetup prepare(QGuiApplication &app);
    /// True when the arguments ask for help or the version: such a start only prints, and is
    /// run under a core application so that it needs no display (over SSH, from a script).
    static bool asksOnlyToPrint(int argc, char *argv[]);
    /// Prints the help or the version the arguments ask for; no value when they turn out to ask
    /// for neither (an option's value that looked like one), and the window starts as usual.
    static std::optional<int> printAsked(QCoreApplication &app);
    /// Starts the start-up routing (spinner until the stored key has been read). When a command
    /// wrote the store at start (Navigator::waitingForCommand), it first waits for that command
    /// to end, without blocking, and only then becomes the single instance and reads the store.
    static void startRouting();
    /// Flushes everything pending to disk.
    static void shutdown();
    /// The window's font: Inter 16 with its fallback families, colour emoji among them.
    static QFont windowFont();
    /// Loads the "Inter" family from the system's fonts-inter files; false when missing.
    static bool loadInterFont();
};
