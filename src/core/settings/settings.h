#pragma once

#include "settings/command_line_verb.h"
#include "settings/ask_options.h"

#include <QString>
#include <QStringList>
#include <QProcessEnvironment>
#include <QUrl>

#include "settings/setting_origin.h"

#include <optional>

// What Quillmate needs to know and does not ask the user. Each value comes from, in this order:
// a command-line option, a QUILLMATE_* environment variable, quillmate.conf in the platform's
// config directory, then the default below. No key or secret has a compiled-in value.
struct Settings
{
    QUrl baseUrl = QUrl(QStringLiteral("http://127.0.0.1:8808")); // service back end
    QString siteName = QStringLiteral("Quillmate");                // shown on the sign-in button
    QString githubClientId;                                        // GitHub OAuth client id
    QUrl githubUrl = QUrl(QStringLiteral("https://github.com"));   // GitHub OAuth host
    QUrl weatherUrl = QUrl(QStringLiteral("https://api.weatherapi.com"));
    QString weatherKey;
    QUrl newsUrl = QUrl(QStringLiteral("https://newsapi.org"));
    QString newsKey;
    QUrl storeUrl;                                                 // the store page for "Rate Now"
    int requestTimeoutSeconds = 120; // a request ends when nothing arrives or leaves this long
    // Whether chat answers are asked for as a stream: "auto" (once the service has said it
    // streams), "on" (always) or "off" (never: the request stays the plain one).
    QString streamAnswers = QStringLiteral("auto");
    // Proxy and tray: an explicit proxy (http:// or socks5://, user in the URL, never the
    // password: that one is kept apart so that the URL may be shown and logged).
    QUrl proxyUrl;               // empty: the system's proxy settings (http_proxy, no_proxy...)
    QString proxyPassword;       // from the URL on the command line/environment, or stdin
    bool proxyPasswordFromStdin = false;
    bool closeToTray = false;    // closing the window keeps Quillmate running in the tray
    QString theme = QStringLiteral("system"); // "system", "light" or "dark"
    int textSizePercent = 100;                // the window's text size, 80 to 200
    QString language; // the user interface's language ("de", "en_GB"...); empty: the system's

    /// The settings in force (set once at start-up; tests replace them).
    static const Settings &current();
    static void setCurrent(const Settings &settings);

    /// Service address for a path: baseUrl + path (path starts with '/').
    QString serviceAddress(const QString &path) const;
};

// Reads the settings from argv, the environment and the config file. On a bad value (a base
// address that is neither https nor loopback) returns nullopt and fills `error` with a message.
struct SettingsLoadResult
{
    std::optional<Settings> settings;
    QString error;
    bool helpRequested = false;
    QString helpText;
    bool versionRequested = false;
    QStringList positional; // e.g. a quillmate: link given on the command line
    // --- search verb ---
    std::optional<QString> searchQuery; // --search TEXT: print the matching conversations, exit
    // --- end of search verb ---
    std::optional<CommandLineVerb> verb; // a job to run without a window (--export, --import, ...)
    // --- ask verb ---
    std::optional<AskOptions> ask; // --ask TEXT: send it, print the answer, exit
    // --- end of ask verb ---
    SettingOrigins origins; // where each value came from
};
SettingsLoadResult loadSettings(const QStringList &arguments);
/// The same with the environment and the config file given (tests).
SettingsLoadResult loadSettings(const QStringList &arguments, const QProcessEnvironment &environment,
                                const QString &configFile);
/// Where quillmate.conf is looked for: <config dir>/quillmate/quillmate.conf.
QString defaultConfigFile();

/// The environment variable of an option ("base-url" -> "QUILLMATE_BASE_URL"); "" when unknown.
QString settingEnvironmentVariable(const QString &option);
/// Why `value` cannot be the setting `option` ("" when it can), by the rules the loader applies.
QString checkSettingValue(const QString &option, const QString &value);
/// Settings the program edits itself: their lowest and highest text size.
inline constexpr int kMinTextSizePercent = 80;
inline constexpr int kMaxTextSizePercent = 200;
