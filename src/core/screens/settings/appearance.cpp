/*
 * Turns the theme setting and the desktop's preference into one dark flag, from which the colours
 * and the application's link colour follow. A change to either input ends in updateDark(), which
 * signals only when the flag flips. Setters store the new value, write it to the configuration
 * file and then signal; a failed write is only logged, and the new look stays in use.
 */
#include "appearance.h"

#include "base/logging.h"
#include "platform/color_scheme_source.h"
#include "screens/settings/theme_colors.h"
#include "settings/config_file_writer.h"
#include "settings/settings.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>

namespace {
Appearance *&slot()
{
    static Appearance *appearance = nullptr;
    return appearance;
}
} // namespace

Appearance *Appearance::instance()
{
    return slot();
}

void Appearance::setInstance(Appearance *appearance)
{
    slot() = appearance;
}

Appearance::Appearance(const Settings &settings, const SettingOrigins &origins, QString configFile,
                       ColorSchemeSource *scheme, QObject *parent)
    : QObject(parent)
    , m_origins(origins)
    , m_configFile(std::move(configFile))
    , m_scheme(scheme)
    , m_theme(settings.theme)
    , m_textSizePercent(std::clamp(settings.textSizePercent, kMinTextSizePercent, kMaxTextSizePercent))
{
    if (m_scheme)
        connect(m_scheme, &ColorSchemeSource::prefersDarkChanged, this, &Appearance::updateDark);
    // The flag must be set before the link colour, which is looked up through colors() and so
    // depends on it.
    m_dark = isDark();
    applyLinkColour();
}

Appearance::~Appearance()
{
    // Destroying an instance that is not the installed one leaves the slot untouched.
    if (slot() == this)
        slot() = nullptr;
}

bool Appearance::isDark() const
{
    if (m_theme == QLatin1String("light"))
        return false;
    // Without a scheme source, "system" counts as dark.
    if (m_theme == QLatin1String("dark") || !m_scheme)
        return true;
    return m_scheme->prefersDark();
}

QVariantMap Appearance::colors() const
{
    return ThemeColors::colors(m_dark);
}

void Appearance::setTheme(const QString &theme)
{
    // A value the settings check objects to is ignored, leaving theme and file as they were.
    if (theme == m_theme || !checkSettingValue(QStringLiteral("theme"), theme).isEmpty())
        return;
    m_theme = theme;
    save(QStringLiteral("theme"), theme);
    Q_EMIT themeChanged();
    // Going from "system" to "dark" on a dark desktop changes the theme but not the colours, so
    // darkChanged is not sent then.
    updateDark();
}

void Appearance::setTextSizePercent(int percent)
{
    // Clamped before the comparison, so a step beyond the limit is no change: at 200, a step up
    // asks for 210, becomes 200 again and neither writes nor signals.
    percent = std::clamp(percent, kMinTextSizePercent, kMaxTextSizePercent);
    if (percent == m_textSizePercent)
        return;
    m_textSizePercent = percent;
    save(QStringLiteral("text-size"), QString::number(percent));
    Q_EMIT textSizeChanged();
}

void Appearance::updateDark()
{
    const bool dark = isDark();
    if (dark == m_dark)
        return;
    m_dark = dark;
    applyLinkColour();
    Q_EMIT darkChanged();
}

void Appearance::applyLinkColour()
{
    // Markdown links take their colour from the application palette, not from the view.
    if (!qGuiApp)
        return;
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Link, colors().value(QStringLiteral("link")).value<QColor>());
    QGuiApplication::setPalette(palette);
}

void Appearance::save(const QString &key, const QString &value)
{
    // A value fixed by an option or the environment would override the file at the next start.
    if (m_configFile.isEmpty() || m_origins.isFixed(key))
        return;
    QString error;
    if (!ConfigFileWriter::apply(m_configFile, { { key, value } }, &error))
        qCWarning(lcApp) << "could not keep" << key << ":" << error;
}
