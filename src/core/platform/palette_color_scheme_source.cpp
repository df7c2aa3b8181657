/*
 * Tracks whether the desktop is dark by measuring the window colour of the application palette.
 * The constructor takes a first reading and installs this object as an event filter on the
 * application; later palette changes pass through that filter, which emits prefersDarkChanged()
 * when the answer flips.
 */
#include "palette_color_scheme_source.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

PaletteColorSchemeSource::PaletteColorSchemeSource(QObject *parent)
    : ColorSchemeSource(parent)
    , m_dark(paletteIsDark())
{
    qApp->installEventFilter(this);
}

bool PaletteColorSchemeSource::paletteIsDark()
{
    // The system's palette, not the one the program set for itself.
    const QPalette palette = QGuiApplication::palette();
    // Lightness runs from 0 to 1: a window of #202020 gives about 0.13 and counts as dark, #f0f0f0
    // about 0.94 and counts as light. Exactly 0.5 is light.
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

bool PaletteColorSchemeSource::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object sees the events of the other objects too, hence the check
    // of the receiver.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        const bool dark = paletteIsDark();
        if (dark != m_dark) {
            // Stored before the signal, so a slot that calls prefersDark() reads the new value.
            m_dark = dark;
            Q_EMIT prefersDarkChanged();
        }
    }
    // The event is only observed and goes on to the base class, so the application still handles
    // the change itself.
    return ColorSchemeSource::eventFilter(watched, event);
}
