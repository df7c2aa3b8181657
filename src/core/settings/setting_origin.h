#pragma once

#include <QHash>
#include <QString>

// Where one setting's value came from. An option or an environment variable fixes the value for
// this run: a change made in the program would be overridden at the next start.
enum class SettingOrigin { Default, ConfigFile, Environment, CommandLine };

// The origin of every setting of a run, by option name ("base-url").
class SettingOrigins
{
public:
    SettingOrigin origin(const QString &name) const;
    void set(const QString &name, SettingOrigin origin);

    /// True when an option or an environment variable gave the value.
    bool isFixed(const QString &name) const;
    /// "set by --base-url", "set by QUILLMATE_BASE_URL", or "" when the value is not fixed.
    QString fixedNote(const QString &name) const;

    /// The origins of this run's settings (set once at start-up; tests replace them).
    static const SettingOrigins &current();
    static void setCurrent(const SettingOrigins &origins);

private:
    QHash<QString, SettingOrigin> m_origins;
};
