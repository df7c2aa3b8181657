/*
 * Passes a shortcut request to the desktop's facility and turns its signals into a busy flag, a
 * status text and quickAskRequested. registerShortcut() only starts the request; the outcome
 * arrives later as registered or registrationFailed, and either one ends the busy state. The
 * facility can be replaced at run time, which starts over with an idle, empty status.
 */
#include "quick_ask_shortcut_state.h"

#include "platform/global_shortcuts.h"

#include <QCoreApplication>

QuickAskShortcutState *QuickAskShortcutState::instance()
{
    static auto *state = new QuickAskShortcutState(GlobalShortcuts::instance(), QCoreApplication::instance());
    return state;
}

QuickAskShortcutState::QuickAskShortcutState(GlobalShortcuts *shortcuts, QObject *parent) : QObject(parent)
{
    setFacility(shortcuts);
}

void QuickAskShortcutState::setFacility(GlobalShortcuts *shortcuts)
{
    // Without this, the former facility could still change the status or open the window.
    if (m_shortcuts)
        m_shortcuts->disconnect(this);
    m_shortcuts = shortcuts;
    // An answer to a request made to the former facility can no longer arrive, so the busy state
    // is ended here.
    setBusy(false);
    setStatus(QString());
    if (m_shortcuts) {
        connect(m_shortcuts, &GlobalShortcuts::availableChanged, this, &QuickAskShortcutState::availableChanged);
        connect(m_shortcuts, &GlobalShortcuts::registered, this, [this](const QString &id, const QString &trigger) {
            if (id != QLatin1String(kShortcutId))
                return;
            setBusy(false);
            // An empty trigger still means success; only the keys are unknown.
            setStatus(trigger.isEmpty() ? tr("The shortcut is set.") : tr("The shortcut is %1.").arg(trigger));
        });
        connect(m_shortcuts, &GlobalShortcuts::registrationFailed, this, [this](const QString &reason) {
            setBusy(false);
            setStatus(reason);
        });
        connect(m_shortcuts, &GlobalShortcuts::activated, this, [this](const QString &id) {
            if (id == QLatin1String(kShortcutId))
                Q_EMIT quickAskRequested();
        });
    }
    Q_EMIT availableChanged();
}

bool QuickAskShortcutState::isAvailable() const
{
    return m_shortcuts && m_shortcuts->isAvailable();
}

void QuickAskShortcutState::registerShortcut()
{
    // One request at a time: a second press while busy does nothing.
    if (!isAvailable() || m_busy)
        return;
    // Set before the call, so that an answer given during it is not overwritten.
    setBusy(true);
    setStatus(QString());
    m_shortcuts->registerShortcut(QString::fromLatin1(kShortcutId), tr("Open the Quillmate quick-ask window"),
                                  QString::fromLatin1(kPreferredTrigger));
}

void QuickAskShortcutState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void QuickAskShortcutState::setStatus(const QString &status)
{
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}
