/*
 * Records by option name which source supplied a setting, and derives from that whether the value
 * is fixed for this run and how to say so. One shared instance holds the origins of the running
 * program.
 */
#include "setting_origin.h"

#include "settings/settings.h"

#include <QCoreApplication>

namespace {
SettingOrigins &currentOrigins()
{
    static SettingOrigins origins;
    return origins;
}
} // namespace

SettingOrigin SettingOrigins::origin(const QString &name) const
{
    // A name that was never recorded counts as a default, so the loader only has to record values
    // it was given.
    return m_origins.value(name, SettingOrigin::Default);
}

void SettingOrigins::set(const QString &name, SettingOrigin origin)
{
    m_origins.insert(name, origin);
}

bool SettingOrigins::isFixed(const QString &name) const
{
    const SettingOrigin o = origin(name);
    return o == SettingOrigin::CommandLine || o == SettingOrigin::Environment;
}

QString SettingOrigins::fixedNote(const QString &name) const
{
    switch (origin(name)) {
    case SettingOrigin::CommandLine:
        return QCoreApplication::translate("SettingOrigins", "set by %1").arg(QStringLiteral("--") + name);
    case SettingOrigin::Environment:
        return QCoreApplication::translate("SettingOrigins", "set by %1").arg(settingEnvironmentVariable(name));
    case SettingOrigin::Default:
    case SettingOrigin::ConfigFile:
        break;
    }
    return {};
}

const SettingOrigins &SettingOrigins::current()
{
    return currentOrigins();
}

void SettingOrigins::setCurrent(const SettingOrigins &origins)
{
    // Assigns into the shared object, so references handed out by current() stay valid and see the
    // new origins.
    currentOrigins() = origins;
}
