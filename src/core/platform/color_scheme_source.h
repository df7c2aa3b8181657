#pragma once

#include "base/platform_slot.h"

#include <QObject>

// Whether the desktop asks for dark colours, for the theme that follows the system.
class ColorSchemeSource : public QObject
{
    Q_OBJECT
    QM_PLATFORM_INSTANCE(ColorSchemeSource)
public:
    using QObject::QObject;
    ~ColorSchemeSource() override = default;

    /// True when the desktop's colour scheme is dark.
    virtual bool prefersDark() const = 0;

Q_SIGNALS:
    /// The desktop switched between light and dark.
    void prefersDarkChanged();
};
