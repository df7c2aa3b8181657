#pragma once

#include <QStringList>

class QCommandLineParser;

// `quillmate --quick-ask`: the small window for one question instead of the main window (shown
// by the running instance when there is one).
struct QuickAskOption
{
    /// Adds --quick-ask to the parser.
    static void addTo(QCommandLineParser &parser);
    /// Whether the parsed options ask for the quick-ask window.
    static bool isSet(const QCommandLineParser &parser);
    /// The same, read straight from the command line (before any "--").
    static bool requested(const QStringList &arguments);
};
