#pragma once

#include "platform/color_scheme_source.h"

// Test double: the desktop's colour scheme as the test sets it.
class FakeColorSchemeSource : public ColorSchemeSource
{
    Q_OBJECT
public:
    using ColorSchemeSource::ColorSchemeSource;

    bool prefersDark() const override { return m_dark; }
    void setPrefersDark(bool dark)
    {
        if (dark == m_dark)
            return;
        m_dark = dark;
        Q_EMIT prefersDarkChanged();
    }

private:
    bool m_dark = false;
};
