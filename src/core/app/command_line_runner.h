#pragma once

class QCoreApplication;

// Runs a command-line verb (--list-sessions, --export, --export-all, --import) on the store of
// the data folder, without a window: results on standard output, errors on standard error and a
// non-zero exit code.
class CommandLineRunner
{
public:
    /// The program's exit code.
    static int run(QCoreApplication &app);
    /// The application and organisation names the window uses too, so both find the same data.
    static void nameApplication();
};
