/*
 * Makes the quick-ask window from QML on the first show(), then hides and shows that same window,
 * and ends the program when hiding it leaves nothing to come back to. Signals of the shared
 * QuickAskState drive it: one hands over to the main window, the other leads through closed() to
 * quitWhenIdle(). m_onlyWindow ties these paths together, since once it is false no path here
 * quits.
 */
#include "quick_ask_window.h"

#include "app/window_presence.h"
#include "base/logging.h"
#include "screens/chat/quick_ask_state.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include <memory>

QuickAskWindow::QuickAskWindow(QQmlEngine *engine, QObject *parent) : QObject(parent), m_engine(engine)
{
    QuickAskState *state = QuickAskState::instance();
    connect(state, &QuickAskState::mainWindowRequested, this, [this] {
        m_onlyWindow = false; // the main window is on screen from now on
        if (m_window)
            m_window->hide();
        WindowPresence::instance()->bringToFront();
    });
    connect(state, &QuickAskState::closed, this, &QuickAskWindow::closed);
}

QuickAskWindow::~QuickAskWindow()
{
    // The window is made without a parent, so it is deleted here; the QPointer is null if it was
    // never made or is already gone, and deleting null does nothing.
    delete m_window;
}

void QuickAskWindow::show()
{
    if (!m_window) {
        QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/Quillmate/quickask/QuickAskWindow.qml")));
        QObject *made = component.create();
        m_window = qobject_cast<QQuickWindow *>(made);
        if (!m_window) {
            qCWarning(lcApp).noquote() << "The quick-ask window could not be made:" << component.errorString();
            delete made;
            return;
        }
        // Keeps the QML engine's garbage collector from destroying a window that m_window still
        // uses.
        QQmlEngine::setObjectOwnership(m_window, QQmlEngine::CppOwnership);
    }
    QuickAskState::instance()->reset();
    // A third of the way down the screen the pointer is on, as launchers place themselves.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        // The area leaves out panels and carries the screen's own offset: with a 1920 by 1040 area
        // starting at x 1920, y 0, a window 600 wide lands at x 2580, y 260.
        const QRect area = screen->availableGeometry();
        m_window->setScreen(screen);
        m_window->setPosition(area.x() + (area.width() - m_window->width()) / 2, area.y() + area.height() / 4);
    }
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
    const QWindow *main = WindowPresence::instance()->window();
    qCDebug(lcApp).noquote() << QStringLiteral("The quick-ask window is shown; the main window is %1")
                                    .arg(main && main->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"));
}

void QuickAskWindow::closed()
{
    if (m_window)
        m_window->hide();
    const QWindow *main = WindowPresence::instance()->window();
    if (!m_onlyWindow || (main && main->isVisible()) || WindowPresence::instance()->closeToTray())
        return;
    quitWhenIdle();
}

void QuickAskWindow::quitWhenIdle()
{
    // An answer still on its way is stored first: the run ends once it has landed.
    QuickAskState *state = QuickAskState::instance();
    if (!state->isBusy()) {
        // Queued, so the quit runs from the event loop after the signal that led here has been
        // handled.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return;
    }
    // The handler must disconnect itself, but its connection exists only once connect() has
    // returned, so both share this holder.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(state, &QuickAskState::busyChanged, this, [this, connection, state] {
        if (state->isBusy())
            return;
        disconnect(*connection);
        const QWindow *main = WindowPresence::instance()->window();
        // Checked again because either window may have been shown during the wait; a later close
        // then decides anew.
        if (m_onlyWindow && !(main && main->isVisible()) && !(m_window && m_window->isVisible()))
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
}
