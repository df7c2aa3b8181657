#include "settings_sheet_state.h"

#include "auth/service_keys.h"
#include "base/async.h"
#include "base/logging.h"
#include "net/proxy_factory.h"
#include "platform/credential_store.h"
#include "platform/system_tray.h"
#include "screens/settings/settings_field_model.h"
#include "settings/config_file_writer.h"
#include "settings/known_secrets.h"
#include "settings/settings.h"

#include <QPointer>

SettingsSheetState::SettingsSheetState(QObject *parent)
    : QObject(parent)
    , m_fields(new SettingsFieldModel(this))
    , m_configFile(defaultConfigFile())
{
    reload();
}

void SettingsSheetState::setConfigFile(const QString &path)
{
    if (path == m_configFile)
        return;
    m_configFile = path;
    Q_EMIT configFileChanged();
}

void SettingsSheetState::reload()
{
    m_fields->load(Settings::current(), SettingOrigins::current());
    // Without a tray a hidden window could not come back: the switch would do nothing.
    const QString note = SystemTray::state() != SystemTray::State::Missing
        ? SettingOrigins::current().fixedNote(QStringLiteral("close-to-tray"))
        : tr("This desktop has no system tray");
    if (note != m_closeToTrayNote) {
        m_closeToTrayNote = note;
        Q_EMIT closeToTrayNoteChanged();
    }
    Q_EMIT closeToTrayChanged();
    setStatus({});
}

bool SettingsSheetState::closeToTray() const
{
    return Settings::current().closeToTray;
}

QString SettingsSheetState::closeToTrayHint() const
{
    // Turning it off applies at once (a close quits again); turning it on needs the tray icon,
    // and so Qt Widgets, which only a start with close-to-tray on loads.
    if (closeToTray() && SystemTray::state() == SystemTray::State::NotStarted)
        return tr("Takes effect at the next start");
    return {};
}

void SettingsSheetState::setCloseToTray(bool enabled)
{
    if (enabled == closeToTray() || !m_closeToTrayNote.isEmpty())
        return;
    // A switch takes effect as it is flipped, like the theme.
    QString error;
    if (!ConfigFileWriter::apply(m_configFile, { { QStringLiteral("close-to-tray"),
                                                   enabled ? QStringLiteral("true") : QStringLiteral("false") } },
                                 &error)) {
        qCWarning(lcApp).noquote() << QStringLiteral("Settings not saved: ") + error;
        setStatus(tr("Could not save: %1").arg(error));
        Q_EMIT closeToTrayChanged(); // the switch goes back
        return;
    }
    Settings live = Settings::current();
    live.closeToTray = enabled;
    Settings::setCurrent(live);
    Q_EMIT closeToTrayChanged();
}

bool SettingsSheetState::edit(int row, const QString &text)
{
    return m_fields->setText(row, text);
}

void SettingsSheetState::save()
{
    Async::start(saveChanges(), this, [this](const QString &failure) {
        // A store's message may quote what it was given: never a key in clear.
        setStatus(tr("Could not save: %1").arg(KeyMask::maskKnown(failure)));
    });
}

QCoro::Task<> SettingsSheetState::saveChanges()
{
    if (m_saving)
        co_return;
    if (m_fields->hasErrors()) {
        setStatus(tr("Correct the marked fields first."));
        co_return;
    }
    QPointer<SettingsSheetState> self(this);
    m_saving = true;
    Q_EMIT savingChanged();
    struct SavingDone
    {
        QPointer<SettingsSheetState> state;
        ~SavingDone()
        {
            if (state) {
                state->m_saving = false;
                Q_EMIT state->savingChanged();
            }
        }
    } done { self };

    const QList<SettingsFieldModel::Field> fields = m_fields->fields();
    QList<ConfigFileWriter::Change> changes;
    bool restartNeeded = false;
    bool proxyChanged = false;
    Settings live = Settings::current();
    for (const SettingsFieldModel::Field &f : fields) {
        if (!f.fixedNote.isEmpty())
            continue;
        if (f.secret) {
            if (f.text.isEmpty())
                continue;
            co_await ServiceKeys::store(f.name, f.text);
            if (!self)
                co_return;
            // Kept in the keyring now: a copy in the file would be plaintext, and would win.
            if (f.name == QLatin1String("proxy-password")) {
                live.proxyPassword = f.text;
                proxyChanged = true;
            } else {
                changes.append({ f.name, {}, true });
                (f.name == QLatin1String("weather-key") ? live.weatherKey : live.newsKey) = f.text;
            }
            continue;
        }
        if (f.text == f.loadedText)
            continue;
        // No proxy: the line goes, and the system's proxy settings apply again.
        const bool dropLine = f.name == QLatin1String("proxy") && f.text.trimmed().isEmpty();
        changes.append({ f.name, f.text.trimmed(), dropLine });
        if (!f.appliesLive) {
            restartNeeded = true;
            continue;
        }
        if (f.name == QLatin1String("weather-url"))
            live.weatherUrl = QUrl(f.text.trimmed(), QUrl::StrictMode);
        else if (f.name == QLatin1String("news-url"))
            live.newsUrl = QUrl(f.text.trimmed(), QUrl::StrictMode);
        else if (f.name == QLatin1String("request-timeout"))
            live.requestTimeoutSeconds = f.text.trimmed().toInt();
        else if (f.name == QLatin1String("stream-answers"))
            live.streamAnswers = f.text.trimmed().toLower();
        else if (f.name == QLatin1String("proxy")) {
            live.proxyUrl = QUrl(f.text.trimmed(), QUrl::StrictMode);
            proxyChanged = true;
        }
    }

    QString error;
    if (!changes.isEmpty() && !ConfigFileWriter::apply(m_configFile, changes, &error)) {
        qCWarning(lcApp).noquote() << QStringLiteral("Settings not saved: ") + error;
        setStatus(tr("Could not save: %1").arg(error));
        co_return;
    }
    Settings::setCurrent(live);
    // Requests from now on go the new way; those under way finish as they started.
    if (proxyChanged)
        ProxyFactory::install(live.proxyUrl, live.proxyPassword);
    m_fields->markSaved();
    setStatus(restartNeeded ? tr("Saved. The service address applies after restart.") : tr("Saved."));
    Q_EMIT saved();
}

void SettingsSheetState::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}
