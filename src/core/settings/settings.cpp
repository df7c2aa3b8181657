#include "settings.h"

namespace {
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

SettingsLoadResult loadSettings(const QStringList &arguments)
{
    // Placeholder: defaults only, until option / environment / file parsing lands.
    SettingsLoadResult result;
    result.settings = Settings {};
    result.positional = arguments.mid(1);
    return result;
}
