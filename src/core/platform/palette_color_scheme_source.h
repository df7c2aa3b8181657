#pragma once

#include "platform/color_scheme_source.h"

// The desktop's colour scheme read from the application palette: Qt 6.4 has no
// QStyleHints::colorScheme, but the platform theme gives a dark window colour to a dark desktop.
class PaletteColorSchemeSource : public ColorSchemeSource
{
    Q_OBJECT
public:
    explicit PaletteColorSchemeSource(QObject *parent = nullptr);

    bool prefersDark() const override { return m_dark; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool paletteIsDark();
    bool m_dark = false;
};
