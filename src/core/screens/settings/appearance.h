#pragma once

#include "settings/setting_origin.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class ColorSchemeSource;
struct Settings;

// The look of the whole window: the theme (light, dark, or the desktop's) with its colours, and
// the text size. Changes apply at once and are kept in quillmate.conf, unless an option or the
// environment fixed the setting for this run (then they last until the program ends).
class Appearance : public QObject
{
    Q_OBJECT
    /// "system" (follow the desktop), "light" or "dark".
    Q_PROPERTY(QString theme READ theme WRITE setTheme NOTIFY themeChanged)
    /// True when the dark colours are in use.
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)
    /// The colours in use by name (see ThemeColors).
    Q_PROPERTY(QVariantMap colors READ colors NOTIFY darkChanged)
    /// Text size in percent (80 to 200).
    Q_PROPERTY(int textSizePercent READ textSizePercent WRITE setTextSizePercent NOTIFY textSizeChanged)
    /// The factor every font and text-bound size is multiplied by (0.8 to 2).
    Q_PROPERTY(qreal textScale READ textScale NOTIFY textSizeChanged)
    /// "set by --theme" or "set by QUILLMATE_THEME" when the theme is fixed for this run, else "".
    Q_PROPERTY(QString themeFixedNote READ themeFixedNote CONSTANT)
    /// The same for the text size.
    Q_PROPERTY(QString textSizeFixedNote READ textSizeFixedNote CONSTANT)

public:
    static constexpr int kTextSizeStep = 10;

    /// `configFile` receives the changes ("" keeps nothing); `scheme` may be null (then the
    /// system theme is dark, the program's original look).
    Appearance(const Settings &settings, const SettingOrigins &origins, QString configFile,
               ColorSchemeSource *scheme, QObject *parent = nullptr);
    ~Appearance() override;

    QString theme() const { return m_theme; }
    void setTheme(const QString &theme);
    bool isDark() const;
    QVariantMap colors() const;
    int textSizePercent() const { return m_textSizePercent; }
    void setTextSizePercent(int percent);
    qreal textScale() const { return m_textSizePercent / 100.0; }
    QString themeFixedNote() const { return m_origins.fixedNote(QStringLiteral("theme")); }
    QString textSizeFixedNote() const { return m_origins.fixedNote(QStringLiteral("text-size")); }

    /// Text one step larger, smaller, or back to 100 %.
    Q_INVOKABLE void increaseTextSize() { setTextSizePercent(m_textSizePercent + kTextSizeStep); }
    Q_INVOKABLE void decreaseTextSize() { setTextSizePercent(m_textSizePercent - kTextSizeStep); }
    Q_INVOKABLE void resetTextSize() { setTextSizePercent(100); }

    /// The look of this run (main installs it; tests may install another).
    static Appearance *instance();
    static void setInstance(Appearance *appearance);

Q_SIGNALS:
    void themeChanged();
    void darkChanged();
    void textSizeChanged();

private:
    void save(const QString &key, const QString &value);
    void updateDark();
    void applyLinkColour();

    SettingOrigins m_origins;
    QString m_configFile;
    QPointer<ColorSchemeSource> m_scheme;
    QString m_theme;
    int m_textSizePercent = 100;
    bool m_dark = true;
};
