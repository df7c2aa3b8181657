#pragma once

#include <QString>

class QObject;
class QGuiApplication;
class SpeechRecognizer;
class TextToSpeech;

// Parts of the program that the first frame does not draw (voice input, speech, the tray) live
// in shared modules installed in lib/quillmate beside bin/, and are loaded the first time they
// are needed: a start then maps only the libraries of what it shows. A module resolves what it
// uses of the core against the program, which exports its symbols for them.
class LoadableModule
{
public:
    /// The C entry point each module exports, by module.
    using CreateSpeechRecognizer = SpeechRecognizer *(*)(QObject *parent);
    using CreateTextToSpeech = TextToSpeech *(*)(QObject *parent);
    /// Makes the QApplication the tray icon needs; argc must outlive it (main's own).
    using CreateTrayApplication = QGuiApplication *(*)(int *argc, char **argv);
    /// The tray icon, or nullptr when the desktop has no tray.
    using CreateTrayIcon = QObject *(*)(QObject *parent);

    static constexpr const char *kVoice = "voice";
    static constexpr const char *kSpeech = "speech";
    static constexpr const char *kTray = "tray";

    /// ../lib/quillmate from the running program's folder (before or after the application
    /// object exists).
    static QString defaultDirectory();
    /// The file of module `name` in `directory`: "<directory>/<name>.so".
    static QString filePath(const QString &directory, const char *name);
    /// Loads module `name` from `directory` (once; it stays loaded for the run) and resolves
    /// `symbol`. nullptr, with the reason in *error, when the module is missing, does not load
    /// (a library it needs is missing) or lacks the symbol.
    static void *resolve(const QString &directory, const char *name, const char *symbol, QString *error);
};
