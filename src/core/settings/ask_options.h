#pragma once

#include <QString>

#include <optional>

class QCommandLineParser;

// `quillmate --ask TEXT`: one question from the command line, its answer printed. Kept apart from
// the other verbs: it talks to the service and writes a conversation, they only read or copy.
struct AskOptions
{
    QString text;         // the question as given (standard input is added when it runs)
    QString sessionId;    // --session ID: ask in that conversation ("" for a new one)
    bool continueLast = false; // --continue: ask in the most recent conversation
    QString model;        // --model ID ("" for the model chosen in the window)

    /// True when the command line asks a question or names one of its options (checked before
    /// any application object exists, so that asking never needs a display).
    static bool requested(int argc, char **argv);
    /// Adds --ask, --session, --continue and --model to the parser.
    static void addOptions(QCommandLineParser &parser);
    /// The question the parsed options ask; nullopt for none, or with `error` set for a bad mix.
    static std::optional<AskOptions> fromParser(const QCommandLineParser &parser, QString *error);
};
