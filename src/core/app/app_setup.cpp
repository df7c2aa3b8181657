#include "app_setup.h"

#include "app/ask_server.h"
#include "app/start_lock.h"
#include "app/navigator.h"
#include "app/process_companion_service.h"
#include "app/proxy_startup.h"
#include "app/ui_language.h"
#include "auth/service_keys.h"
#include "base/async.h"
#include "net/proxy_factory.h"
#include "platform/desktop_gallery_saver.h"
#include "platform/desktop_url_launcher.h"
#include "platform/local_deep_link_source.h"
#include "platform/portal_global_shortcuts.h"
#include "platform/keychain_credential_store.h"
#include "platform/desktop_share_service.h"
#include "platform/dialog_file_picker.h"
#include "platform/loadable_module.h"
#include "platform/loadable_speech_recognizer.h"
#include "platform/loadable_text_to_speech.h"
#include "platform/qt_assistive_technology.h"
#include "platform/system_clipboard.h"
#include "platform/palette_color_scheme_source.h"
#include "screens/settings/appearance.h"
#include "settings/quick_ask_option.h"
#include "settings/settings.h"
#include "storage/backups.h"
#include "storage/preference_store.h"
#include "base/logging.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QScopeGuard>

#include <cstdio>

namespace {
void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("quillmate"));
    QCoreApplication::setOrganizationName(QStringLiteral("quillmate"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLMATE_VERSION));
}

// How long a start waits, blocking, for a window starting at the same moment before it shows its
// frame and waits for the lock's holder without blocking.
constexpr int kStartRaceMs = 500;

StartLock &startLock()
{
    static StartLock lock;
    return lock;
}

// The window's end of "quillmate --ask" and of a later "--quick-ask".
QPointer<AskServer> &windowAskServer()
{
    static QPointer<AskServer> server;
    return server;
}

// The command line of a start that waits for the lock.
QStringList &waitingPositional()
{
    static QStringList positional;
    return positional;
}

// With the start lock held: becomes the single instance, listens for the questions of
// "quillmate --ask", makes the day's backup, and lets go of the lock (the commands after this
// find the window and leave the store to it). False when a running window took the start over.
bool becomeTheWriter(const QStringList &positional)
{
    const auto release = qScopeGuard([] { startLock().unlock(); });
    if (LocalDeepLinkSource::startSingleInstance(positional) == LocalDeepLinkSource::Start::HandedOver)
        return false;
    // --- Questions of "quillmate --ask" while the window runs (the window owns the store) ---
    if (QString error; windowAskServer() && !windowAskServer()->listen(&error))
        qCWarning(lcApp).noquote() << "Questions from the command line cannot be received:" << error;
    // --- end of questions ---
    // --- Automatic backups: one copy of the saved data a day (only the window's start makes it) ---
    if (const Backups::Result daily = Backups::current().dailyIfDue(); !daily.ok())
        qCWarning(lcApp).noquote() << daily.error;
    // --- end of automatic backups ---
    return true;
}

// The help or the version when the parsed arguments ask for one.
std::optional<int> printIfAsked(const SettingsLoadResult &loaded)
{
    if (loaded.helpRequested) {
        std::fputs(qPrintable(loaded.helpText), stdout);
        return 0;
    }
    if (loaded.versionRequested) {
        std::printf("quillmate %s\n", QUILLMATE_VERSION);
        return 0;
    }
    return std::nullopt;
}
} // namespace

bool AppSetup::asksOnlyToPrint(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--")
            return false;
        if (argument == "--help" || argument == "-h" || argument == "-?"
            || argument == "--version" || argument == "-v")
            return true;
    }
    return false;
}

std::optional<int> AppSetup::printAsked(QCoreApplication &app)
{
    nameApplication();
    return printIfAsked(loadSettings(app.arguments()));
}

AppSetup AppSetup::prepare(QGuiApplication &app)
{
    AppSetup setup;
    nameApplication();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quillmate"));

    const SettingsLoadResult loaded = loadSettings(app.arguments());
    if (const std::optional<int> printed = printIfAsked(loaded)) {
        setup.exitCode = *printed;
        return setup;
    }
    if (!loaded.settings) {
        std::fprintf(stderr, "quillmate: %s\n", qPrintable(loaded.error));
        setup.exitCode = 2;
        return setup;
    }
    Settings::setCurrent(*loaded.settings);
    // The window's language (and the locale of its dates), before any QML is loaded.
    UiLanguage::install(app, UiLanguage::localeFor(loaded.settings->language));
    // --- Proxy (before any request; the keyring's password follows in startRouting) ---
    if (loaded.settings->proxyPasswordFromStdin && !ProxyStartup::readPasswordFrom(stdin)) {
        std::fputs("quillmate: --proxy-password-stdin: no password on standard input\n", stderr);
        setup.exitCode = 2;
        return setup;
    }
    ProxyFactory::install(Settings::current().proxyUrl, Settings::current().proxyPassword);
    // --- end of proxy ---
    SettingOrigins::setCurrent(loaded.origins);

    // --- Quick-ask: shown by the running instance when there is one ---
    const bool quickAsk = QuickAskOption::requested(app.arguments());
    if (quickAsk && AskServer::showQuickAsk(AskServer::defaultServerName())) {
        setup.exitCode = 0;
        return setup;
    }
    setup.quickAskOnly = quickAsk;
    // --- end of quick-ask ---
    // Made now so that the window can connect to it; it listens once this start is the writer.
    setup.askServer = windowAskServer() = new AskServer(AskServer::defaultServerName(), &app);
    // --- One writer of the store; single instance and deep links (sign-in) ---
    // Two windows started at the same moment hold the lock for a few milliseconds; a command that
    // writes the store holds it for as long as it writes, and the window waits for it (showing its
    // frame) instead of reading a store that is about to change under it.
    if (!startLock().tryLock(kStartRaceMs)) {
        // A window that runs takes the link at once, whoever holds the lock.
        if (LocalDeepLinkSource::handOverToRunning(loaded.positional)) {
            setup.exitCode = 0;
            return setup;
        }
        qCDebug(lcApp) << "Another Quillmate writes the saved conversations: the start waits for it";
        waitingPositional() = loaded.positional;
        Navigator::instance()->setWaitingForCommand(true);
    } else if (!becomeTheWriter(loaded.positional)) {
        // A start while Quillmate already runs (the OS opening a quillmate: link) hands its link
        // to the running instance and ends at once: xdg-open waits for the handler to exit.
        setup.exitCode = 0;
        return setup;
    }
    UrlLauncher::setInstance(new DesktopUrlLauncher);
    // --- end of single instance and deep links ---

    CredentialStore::setInstance(new KeychainCredentialStore);
    // A shortcut of the desktop's that opens the quick-ask window from any application.
    GlobalShortcuts::setInstance(new PortalGlobalShortcuts(&app));
    // The service the default settings point at: started in startRouting when nothing answers.
    CompanionService::setInstance(new ProcessCompanionService(Settings().baseUrl,
                                                              ProcessCompanionService::findInstalledProgram(),
                                                              ProcessCompanionService::defaultLogFile(), &app));

    // --- Composer and message facilities (speech, voice input, files, clipboard, sharing) ---
    // Speech and voice input come from their modules at first use, not at start.
    TextToSpeech::setInstance(new LoadableTextToSpeech(LoadableModule::defaultDirectory(), &app));
    SpeechRecognizer::setInstance(new LoadableSpeechRecognizer(LoadableModule::defaultDirectory(), &app));
    FilePicker::setInstance(new DialogFilePicker(&app));
    Clipboard::setInstance(new SystemClipboard);
    ShareService::setInstance(new DesktopShareService(&app));
    // --- end of composer and message facilities ---
    GallerySaver::setInstance(new DesktopGallerySaver);
    // Whether a screen reader listens (read-aloud gives way to it).
    AssistiveTechnology::setInstance(new QtAssistiveTechnology(&app));

    // --- Look: theme, text size ---
    ColorSchemeSource::setInstance(new PaletteColorSchemeSource(&app));
    Appearance::setInstance(new Appearance(*loaded.settings, loaded.origins, defaultConfigFile(),
                                           ColorSchemeSource::instance(), &app));
    // --- end of look ---
    qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    qputenv("QT_QUICK_CONTROLS_MATERIAL_THEME", Appearance::instance()->isDark() ? "Dark" : "Light");
    loadInterFont();
    QGuiApplication::setFont(windowFont());
    // Markdown links take their colour from the palette, not from Text.linkColor: Appearance
    // keeps QPalette::Link to the theme's link colour.
    return setup;
}

QFont AppSetup::windowFont()
{
    QFont font(QStringLiteral("Inter"));
    font.setFamilies({ QStringLiteral("Inter"), QStringLiteral("ui-sans-serif"),
                       QStringLiteral("-apple-system"), QStringLiteral("system-ui"),
                       QStringLiteral("Segoe UI"), QStringLiteral("Helvetica"),
                       // Linux desktops draw colour emoji (weather report, messages) with Noto.
                       QStringLiteral("Apple Color Emoji"), QStringLiteral("Noto Color Emoji"),
                       QStringLiteral("Arial"), QStringLiteral("sans-serif"), QStringLiteral("Segoe UI Emoji"),
                       QStringLiteral("Segoe UI Symbol") });
    font.setPixelSize(16);
    return font;
}

bool AppSetup::loadInterFont()
{
    // Only the faces the screens use: every face of the family would cost start-up time and
    // several megabytes of memory.
    const QStringList dirs = { QStringLiteral("/usr/share/fonts/opentype/inter"),
                               QStringLiteral("/usr/share/fonts/truetype/inter") };
    const QStringList faces = { QStringLiteral("Regular"), QStringLiteral("Italic"),
                                QStringLiteral("Medium"), QStringLiteral("Bold") };
    bool any = false;
    for (const QString &dir : dirs) {
        for (const QString &face : faces) {
            for (const char *ext : { ".otf", ".ttf" }) {
                const QString file = dir + QStringLiteral("/Inter-") + face + QLatin1String(ext);
                if (QFileInfo::exists(file))
                    any |= QFontDatabase::addApplicationFont(file) >= 0;
            }
        }
    }
    return any;
}

namespace {
QCoro::Task<> routeBehindProxy()
{
    co_await ProxyStartup::install();
    co_await Navigator::instance()->route();
}
QCoro::Task<> startCompanionService(CompanionService *service)
{
    co_await service->startIfNeeded(Settings::current().baseUrl);
}
} // namespace

namespace {
void routeNow()
{
    // Read beside loading the window; the first read of a value waits for it.
    PreferenceStore::instance()->loadInBackground();
    Async::start(routeBehindProxy());
    // The weather and news keys the user entered in the settings sheet.
    Async::start(ServiceKeys::loadStored());
    if (CompanionService *service = CompanionService::instance())
        Async::start(startCompanionService(service));
}

QCoro::Task<> routeAfterCommand()
{
    co_await startLock().lock();
    qCDebug(lcApp) << "The command that wrote the saved conversations has ended";
    if (!becomeTheWriter(waitingPositional())) {
        QCoreApplication::exit(0);
        co_return;
    }
    Navigator::instance()->setWaitingForCommand(false);
    routeNow();
}
} // namespace

void AppSetup::startRouting()
{
    if (Navigator::instance()->waitingForCommand())
        Async::start(routeAfterCommand());
    else
        routeNow();
}

void AppSetup::shutdown()
{
    // Everything the UI thread wrote reaches the disk before the program ends.
    PreferenceStore::instance()->flush();
    if (CompanionService *service = CompanionService::instance())
        service->stopIfStarted();
}
