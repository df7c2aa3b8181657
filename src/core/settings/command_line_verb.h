#pragma once

#include <QString>

#include <optional>

class QCommandLineParser;

// A one-off job asked for on the command line: it runs without a window and ends the program.
struct CommandLineVerb
{
    enum class Kind { ListSessions, Export, ExportAll, Import };
    Kind kind = Kind::ListSessions;
    QString sessionId; // Export
    QString format;    // Export: "md", "html" or "json"
    QString output;    // Export: a file, "" for standard output
    QString file;      // ExportAll, Import
    QString folder;    // ExportAll: only the conversations of this folder ("" for all)

    /// True when `arguments` name a verb (checked before any application object exists, so a
    /// verb never needs a display).
    static bool requested(int argc, char **argv);
    /// Adds the verbs' options to the parser.
    static void addOptions(QCommandLineParser &parser);
    /// The verb the parsed options ask for; nullopt for none, or with `error` set for a bad mix.
    static std::optional<CommandLineVerb> fromParser(const QCommandLineParser &parser, QString *error);
};
