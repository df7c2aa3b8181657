/*
 * Builds the program's settings from the command line, the environment, quillmate.conf and the
 * defaults, in falling priority. One table describes each setting and how its text is stored, and
 * parser options, lookups and single-value checks all run from it. Loading first settles help,
 * version and the commands, then reads the file, applies the table and validates the result,
 * stopping at the first problem. Conversion does not report errors itself: unusable text becomes a
 * value that the later checks refuse. The accepted settings reach the rest of the program through
 * one shared instance, which a caller has to set.
 */
#include "settings.h"

#include "settings/quick_ask_option.h"

#include <QCommandLineParser>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QLocale>
#include <QStandardPaths>

#include <algorithm>
#include <functional>

namespace {
// Created on first use, so it does not depend on the order in which static objects are built.
// setCurrent() assigns into it, which keeps references from current() valid.
Settings &currentSettings()
{
    static Settings s;
    return s;
}
} // namespace

const Settings &Settings::current()
{
    return currentSettings();
}

void Settings::setCurrent(const Settings &settings)
{
    currentSettings() = settings;
}

QString Settings::serviceAddress(const QString &path) const
{
    QString base = baseUrl.toString(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + path;
}

namespace {
// One setting: its command-line option (also its key in quillmate.conf), environment variable,
// help text and where it goes.
struct Option
{
    // The name serves as option, file key and key of the recorded origin, so renaming one also
    // orphans lines in existing configuration files.
    const char *name;
    const char *env;
    const char *help;
    std::function<void(Settings &, const QString &)> apply;
};

QUrl urlFrom(const QString &text)
{
    // Strict mode leaves a malformed address invalid instead of repairing it, which is what lets
    // the address checks below reject it.
    return QUrl(text.trimmed(), QUrl::StrictMode);
}

const QList<Option> &options()
{
    // Built once and handed out by reference. The options are added to the parser, and so listed
    // in its help, in this order.
    static const QList<Option> list = {
        { "base-url", "QUILLMATE_BASE_URL", "Address of the service back end (https, or http on a loopback host).",
          [](Settings &s, const QString &v) { s.baseUrl = urlFrom(v); } },
        { "site-name", "QUILLMATE_SITE_NAME", "The service's site name.",
          [](Settings &s, const QString &v) { s.siteName = v; } },
        { "github-client-id", "QUILLMATE_GITHUB_CLIENT_ID", "GitHub OAuth client identifier.",
          [](Settings &s, const QString &v) { s.githubClientId = v; } },
        { "github-url", "QUILLMATE_GITHUB_URL", "GitHub OAuth authorisation host.",
          [](Settings &s, const QString &v) { s.githubUrl = urlFrom(v); } },
        { "weather-url", "QUILLMATE_WEATHER_URL", "Address of the weather forecast service.",
          [](Settings &s, const QString &v) { s.weatherUrl = urlFrom(v); } },
        { "weather-key", "QUILLMATE_WEATHER_KEY", "Key of the weather forecast service.",
          [](Settings &s, const QString &v) { s.weatherKey = v; } },
        { "news-url", "QUILLMATE_NEWS_URL", "Address of the news search service.",
          [](Settings &s, const QString &v) { s.newsUrl = urlFrom(v); } },
        { "news-key", "QUILLMATE_NEWS_KEY", "Key of the news search service.",
          [](Settings &s, const QString &v) { s.newsKey = v; } },
        { "store-url", "QUILLMATE_STORE_URL", "The application's store page, opened to rate it.",
          [](Settings &s, const QString &v) { s.storeUrl = urlFrom(v); } },
        { "request-timeout", "QUILLMATE_REQUEST_TIMEOUT",
          "Seconds a request may go without receiving or sending anything before it fails.",
          [](Settings &s, const QString &v) {
              // Text that is not a whole number, such as "abc" or "1.5", becomes 0, which
              // checkTimeout() refuses with a message naming the valid range.
              bool ok = false;
              const int seconds = v.trimmed().toInt(&ok);
              s.requestTimeoutSeconds = ok ? seconds : 0;
          } },
        { "stream-answers", "QUILLMATE_STREAM_ANSWERS",
          "Show answers as they are written: auto (when the service offers it), on or off.",
          [](Settings &s, const QString &v) { s.streamAnswers = v.trimmed().toLower(); } },
        { "proxy", "QUILLMATE_PROXY",
          "Proxy for every request: http://[user[:password]@]host:port or socks5://... (the "
          "password rather in the keyring entry quillmate_proxy_password).",
          [](Settings &s, const QString &v) { s.proxyUrl = urlFrom(v); } },
        { "close-to-tray", "QUILLMATE_CLOSE_TO_TRAY",
          "true: closing the window keeps Quillmate running in the system tray.",
          [](Settings &s, const QString &v) {
              // Any other word, misspelt ones included, turns the setting off without an error.
              const QString t = v.trimmed().toLower();
              s.closeToTray = t == QLatin1String("true") || t == QLatin1String("1")
                  || t == QLatin1String("yes") || t == QLatin1String("on");
            } },
        { "theme", "QUILLMATE_THEME", "Colour theme: system (follow the desktop), light or dark.",
          [](Settings &s, const QString &v) { s.theme = v.trimmed().toLower(); } },
        { "text-size", "QUILLMATE_TEXT_SIZE", "Text size in percent, 80 to 200.",
          [](Settings &s, const QString &v) {
              // Accepts "120%" as well as "120". Text that is not a number becomes 0, which lies
              // outside the range in the help text and is left for checkTextSize() to report.
              QString text = v.trimmed();
              if (text.endsWith(QLatin1Char('%')))
                  text.chop(1);
              bool ok = false;
              const int percent = text.toInt(&ok);
              s.textSizePercent = ok ? percent : 0;
          } },
        { "language", "QUILLMATE_LANGUAGE",
          "Language of the window: a code such as de or en (default: the system's language).",
          [](Settings &s, const QString &v) { s.language = v.trimmed(); } },
    };
    return list;
}

// key=value lines; blank lines and lines starting with '#' or ';' are skipped, a "[section]"
// line is ignored. A file that is not there gives nothing.
QHash<QString, QString> readConfigFile(const QString &path, QString *error)
{
    QHash<QString, QString> values;
    QFile file(path);
    // A missing file is normal and gives no error; one that exists but cannot be opened does, so
    // that its settings are not silently ignored.
    if (!file.exists())
        return values;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return values;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';'))
            || line.startsWith(QLatin1Char('[')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        // Stops at the first malformed line and returns what was read so far, so the caller must
        // test `error` before using the values. Position 0 is refused too, as "=5" has no key.
        // Lines are counted from 1 in the message.
        if (eq <= 0) {
            *error = QStringLiteral("%1 line %2: expected key=value").arg(path).arg(i + 1);
            return values;
        }
        // Only the first '=' separates, so a value may contain more of them. A repeated key
        // replaces the earlier value, and keys that are not in the table are kept here but never
        // looked up.
        values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return values;
}

bool isLoopbackHost(const QString &host)
{
    // The name needs its own test because QHostAddress parses only numeric addresses and does not
    // resolve names. Any other host name gives a null address below and so does not count as
    // loopback.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Addresses that carry a key must not send it in the clear: https, or http to this machine.
QString checkKeyedAddress(const char *option, const QUrl &url)
{
    // toDisplayString() leaves out a password in the address, so the messages do not repeat it.
    const QString shown = url.toDisplayString();
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("--%1: \"%2\" is not a valid address").arg(QLatin1String(option), shown);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return {};
    if (scheme == QLatin1String("http") && isLoopbackHost(url.host()))
        return {};
    return QStringLiteral("--%1: \"%2\" must use https (plain http is allowed only for a loopback "
                          "host such as 127.0.0.1, ::1 or localhost)")
        .arg(QLatin1String(option), shown);
}

// Addresses only opened in the browser: any http(s) address.
QString checkWebAddress(const char *option, const QUrl &url, bool mayBeEmpty)
{
    // An empty address is allowed only where the caller says so: the store page may be unset, the
    // GitHub host may not.
    if (mayBeEmpty && url.isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return QStringLiteral("--%1: \"%2\" is not a valid http(s) address")
            .arg(QLatin1String(option), url.toDisplayString());
    return {};
}
// The proxy's URL: a scheme Qt can speak, a host and a port.
QString checkProxy(const QUrl &url)
{
    if (url.isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || url.port() <= 0
        || (scheme != QLatin1String("http") && scheme != QLatin1String("socks5")))
        return QStringLiteral("--proxy: \"%1\" is not a proxy address (http://host:port or "
                              "socks5://host:port)")
            .arg(url.toDisplayString(QUrl::RemovePassword));
    return {};
}

QString checkTimeout(int seconds)
{
    // One day, 86400 seconds. The lower bound of 1 also rejects the 0 that stands for unreadable
    // text.
    constexpr int kMaxSeconds = 24 * 60 * 60;
    if (seconds >= 1 && seconds <= kMaxSeconds)
        return {};
    return QStringLiteral("--request-timeout: expected whole seconds from 1 to %1").arg(kMaxSeconds);
}
QString checkTheme(const QString &theme)
{
    if (theme == QLatin1String("system") || theme == QLatin1String("light") || theme == QLatin1String("dark"))
        return {};
    return QStringLiteral("--theme: expected system, light or dark");
}
QString checkStreamAnswers(const QString &mode)
{
    if (mode == QLatin1String("auto") || mode == QLatin1String("on") || mode == QLatin1String("off"))
        return {};
    return QStringLiteral("--stream-answers: expected auto, on or off");
}
QString checkTextSize(int percent)
{
    if (percent >= kMinTextSizePercent && percent <= kMaxTextSizePercent)
        return {};
    return QStringLiteral("--text-size: expected a percentage from %1 to %2")
        .arg(kMinTextSizePercent)
        .arg(kMaxTextSizePercent);
}
// A language code QLocale knows ("de", "de_DE", "en"); "C" and unknown codes give the C locale.
QString checkLanguage(const QString &language)
{
    // An empty code is valid and means the system's language.
    if (language.isEmpty() || QLocale(language).language() != QLocale::C)
        return {};
    return QStringLiteral("--language: \"%1\" is not a language code (such as de or en)").arg(language);
}
} // namespace

QString defaultConfigFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/quillmate/quillmate.conf");
}

SettingsLoadResult loadSettings(const QStringList &arguments)
{
    // Supplies the real environment and the usual file; the other overload takes both as
    // parameters and does all the work.
    return loadSettings(arguments, QProcessEnvironment::systemEnvironment(), defaultConfigFile());
}

SettingsLoadResult loadSettings(const QStringList &arguments, const QProcessEnvironment &environment,
                                const QString &configFile)
{
    SettingsLoadResult result;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Quillmate, a desktop client for an AI-assistant service.\n"
        "Each setting comes from its option, else its environment variable, else quillmate.conf "
        "(key=value, keys as the option names) in the configuration folder, else its default."));
    // The option objects are kept because isSet() is asked about them after parsing.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption passwordStdin(
        QStringLiteral("proxy-password-stdin"),
        QStringLiteral("Read the proxy password from the first line of standard input."));
    parser.addOption(passwordStdin);
    for (const Option &o : options()) {
        // Each setting is declared with a value, so "--close-to-tray" with nothing after it is a
        // parse error; it has to be "--close-to-tray=true".
        parser.addOption(QCommandLineOption(
            QString::fromLatin1(o.name),
            QStringLiteral("%1 [env %2]").arg(QString::fromLatin1(o.help), QLatin1String(o.env)),
            QStringLiteral("value")));
    }
    // --- search verb ---
    const QCommandLineOption search(
        QStringLiteral("search"),
        QStringLiteral("Print the stored conversations whose title or messages contain TEXT (case "
                       "and accents ignored), one a line: id, tab, title, tab, snippet. Exits 0 "
                       "when something matched, 1 when nothing did, 2 on an error. Opens no window."),
        QStringLiteral("TEXT"));
    parser.addOption(search);
    // --- end of search verb ---
    CommandLineVerb::addOptions(parser);
    // --- ask verb ---
    AskOptions::addOptions(parser);
    // --- end of ask verb ---
    QuickAskOption::addTo(parser);
    // This only describes the argument in the help text. The parser does not limit how many there
    // are, and all of them end up in `positional`.
    parser.addPositionalArgument(QStringLiteral("link"),
                                 QStringLiteral("A quillmate: link to hand to the sign-in screen."),
                                 QStringLiteral("[link]"));

    // parse() only reports, whereas process() would print and end the program itself; here the
    // caller decides what to do with the result.
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    // Help and version are answered before the verbs and the configuration file are looked at, so
    // they work even when that file is broken.
    if (parser.isSet(help)) {
        result.helpRequested = true;
        result.helpText = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.versionRequested = true;
        return result;
    }
    result.positional = parser.positionalArguments();
    if (parser.isSet(search))
        result.searchQuery = parser.value(search);
    QString verbError;
    // nullopt alone does not tell "no verb" from "bad verb", so the error text decides.
    result.verb = CommandLineVerb::fromParser(parser, &verbError);
    if (!verbError.isEmpty()) {
        result.error = verbError;
        return result;
    }
    // --- ask verb ---
    QString askError;
    result.ask = AskOptions::fromParser(parser, &askError);
    // Tested only when the ask options are fine in themselves, so that their more specific message
    // is not overwritten.
    if (askError.isEmpty() && result.ask && (result.verb || result.searchQuery))
        askError = QStringLiteral("--ask cannot be combined with another command");
    if (!askError.isEmpty()) {
        result.error = askError;
        return result;
    }
    // --- end of ask verb ---
    if (QuickAskOption::isSet(parser) && (result.ask || result.verb || result.searchQuery)) {
        result.error = QStringLiteral("--quick-ask cannot be combined with another command");
        return result;
    }

    // Read only after the command line has been accepted. A malformed line fails the whole load,
    // even if options would have overridden every value in the file.
    QString fileError;
    const QHash<QString, QString> file = readConfigFile(configFile, &fileError);
    if (!fileError.isEmpty()) {
        result.error = fileError;
        return result;
    }

    Settings settings;
    // The first source that has the setting wins, and being present is enough. A QUILLMATE_THEME
    // that is set but empty hides a theme in the file and is then refused by checkTheme(). With no
    // source the field keeps its default and no origin is recorded.
    for (const Option &o : options()) {
        const QString name = QString::fromLatin1(o.name);
        const QString env = QString::fromLatin1(o.env);
        if (parser.isSet(name)) {
            o.apply(settings, parser.value(name));
            result.origins.set(name, SettingOrigin::CommandLine);
        } else if (environment.contains(env)) {
            o.apply(settings, environment.value(env));
            result.origins.set(name, SettingOrigin::Environment);
        } else if (file.contains(name)) {
            o.apply(settings, file.value(name));
            result.origins.set(name, SettingOrigin::ConfigFile);
        }
    }
    // A password may come with the URL from the command line or the environment (gone with the
    // process), never from quillmate.conf: a file lying around is no place for it.
    if (!settings.proxyUrl.password().isEmpty()) {
        // The option and the variable both outrank the file, so when neither is present the
        // address can only have come from quillmate.conf. The message names the file and not the
        // address, which would show the password.
        if (!parser.isSet(QStringLiteral("proxy")) && !environment.contains(QStringLiteral("QUILLMATE_PROXY"))) {
            result.error = QStringLiteral("%1: proxy= holds a password; keep it in the keyring entry "
                                          "quillmate_proxy_password instead")
                               .arg(configFile);
            return result;
        }
        // The password is stored decoded, "p%40ss" as "p@ss", and then removed from the address,
        // so that proxyUrl can be passed on without it. The order matters: clearing first would
        // lose it.
        settings.proxyPassword = settings.proxyUrl.password(QUrl::FullyDecoded);
        settings.proxyUrl.setPassword(QString());
    }
    // Only the request is noted; standard input is not read during loading.
    settings.proxyPasswordFromStdin = parser.isSet(passwordStdin);

    // All checks run while the list is built, and the first message in list order is reported.
    // They see the merged settings, so defaults are checked in the same way as given values.
    for (const QString &problem : {
             checkKeyedAddress("base-url", settings.baseUrl),
             checkKeyedAddress("weather-url", settings.weatherUrl),
             checkKeyedAddress("news-url", settings.newsUrl),
             checkWebAddress("github-url", settings.githubUrl, false),
             checkWebAddress("store-url", settings.storeUrl, true),
             checkTimeout(settings.requestTimeoutSeconds),
             checkStreamAnswers(settings.streamAnswers),
             checkProxy(settings.proxyUrl),
             checkTheme(settings.theme),
             checkTextSize(settings.textSizePercent),
             checkLanguage(settings.language),
         }) {
        if (!problem.isEmpty()) {
            result.error = problem;
            return result;
        }
    }
    // Reached only when everything passed. The earlier returns leave `settings` as constructed, so
    // callers have to look at the error, help and version fields first.
    result.settings = settings;
    return result;
}

QString settingEnvironmentVariable(const QString &option)
{
    // Gives an empty string for a name that is not in the table.
    for (const Option &o : options()) {
        if (option == QLatin1String(o.name))
            return QString::fromLatin1(o.env);
    }
    return {};
}

QString checkSettingValue(const QString &option, const QString &value)
{
    // Both calls to options() return the same static list, so the iterators belong together and
    // `found` stays valid.
    const auto found = std::find_if(options().cbegin(), options().cend(),
                                    [&](const Option &o) { return option == QLatin1String(o.name); });
    if (found == options().cend())
        return QStringLiteral("unknown setting %1").arg(option);
    // A scratch object takes the value, so the settings in use do not change. It goes through the
    // same conversion as in loadSettings().
    Settings s;
    found->apply(s, value);
    QString problem;
    // Has to stay a named variable: the checks get a pointer into its bytes.
    const QByteArray name = option.toLatin1();
    // Options without a branch here, such as site-name, the service keys and close-to-tray, accept
    // any text. A new option that needs checking must be added both to this chain and to the list
    // in loadSettings(), or the two will disagree on what is valid.
    if (option == QLatin1String("base-url"))
        problem = checkKeyedAddress(name.constData(), s.baseUrl);
    else if (option == QLatin1String("weather-url"))
        problem = checkKeyedAddress(name.constData(), s.weatherUrl);
    else if (option == QLatin1String("news-url"))
        problem = checkKeyedAddress(name.constData(), s.newsUrl);
    else if (option == QLatin1String("github-url"))
        problem = checkWebAddress(name.constData(), s.githubUrl, false);
    else if (option == QLatin1String("store-url"))
        problem = checkWebAddress(name.constData(), s.storeUrl, true);
    else if (option == QLatin1String("request-timeout"))
        problem = checkTimeout(s.requestTimeoutSeconds);
    else if (option == QLatin1String("stream-answers"))
        problem = checkStreamAnswers(s.streamAnswers);
    else if (option == QLatin1String("theme"))
        problem = checkTheme(s.theme);
    else if (option == QLatin1String("text-size"))
        problem = checkTextSize(s.textSizePercent);
    else if (option == QLatin1String("proxy")) {
        // The general check comes first, so an address that is malformed and also holds a password
        // is reported as malformed.
        problem = checkProxy(s.proxyUrl);
        // What is checked here is saved to quillmate.conf: no place for a password.
        if (problem.isEmpty() && !s.proxyUrl.password().isEmpty())
            problem = QStringLiteral("--proxy: put the password in the proxy password field, not in the address");
    }
    else if (option == QLatin1String("language"))
        problem = checkLanguage(s.language);
    // The loader's messages name the option; a field beside its label does not need to.
    const QString prefix = QStringLiteral("--") + option + QStringLiteral(": ");
    // "--theme: expected system, light or dark" becomes "expected system, light or dark". The
    // "unknown setting" message has already been returned above and keeps its name.
    if (problem.startsWith(prefix))
        problem.remove(0, prefix.size());
    // Empty when the value can be used.
    return problem;
}
