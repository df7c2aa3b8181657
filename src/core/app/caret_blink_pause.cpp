/*
 * Stops the caret's blinking once a single-shot timer has run out without input, by setting the
 * application-wide flash time to 0. An event filter on the application sees the input, restores
 * the flash time read at construction and restarts the timer.
 */
#include "caret_blink_pause.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace {
bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}
} // namespace

CaretBlinkPause::CaretBlinkPause(std::chrono::milliseconds pause, QObject *parent)
    : QObject(parent), m_flashTime(QGuiApplication::styleHints()->cursorFlashTime())
{
    m_idle.setSingleShot(true);
    m_idle.setInterval(pause);
    connect(&m_idle, &QTimer::timeout, this, &CaretBlinkPause::pauseBlinking);
    qApp->installEventFilter(this);
    m_idle.start();
}

CaretBlinkPause::~CaretBlinkPause()
{
    // The style hints outlive this object, so the flash time must be put back.
    resumeBlinking();
}

bool CaretBlinkPause::eventFilter(QObject *watched, QEvent *event)
{
    if (isInput(event->type())) {
        resumeBlinking();
        // Restarted at most once per event; it fires once, after the last input, not again.
        m_idle.start();
    }
    // The base filter returns false, so watched events still reach their receivers.
    return QObject::eventFilter(watched, event);
}

void CaretBlinkPause::pauseBlinking()
{
    // A flash time of 0 or less means there is no blinking to pause.
    if (m_paused || m_flashTime <= 0)
        return;
    m_paused = true;
    // A flash time of 0 shows the caret steadily.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

void CaretBlinkPause::resumeBlinking()
{
    if (!m_paused)
        return;
    m_paused = false;
    QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
}
