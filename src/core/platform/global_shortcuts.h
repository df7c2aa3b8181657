#pragma once

#include "base/platform_slot.h"

#include <QObject>
#include <QString>

// Keyboard shortcuts that work in every application, bound through the desktop (which may ask
// the user which keys to use). Not every desktop offers them: where none does, nothing is shown
// for them.
class GlobalShortcuts : public QObject
{
    Q_OBJECT
    QM_PLATFORM_INSTANCE(GlobalShortcuts)
public:
    using QObject::QObject;
    ~GlobalShortcuts() override = default;

    /// Whether the desktop offers global shortcuts (may turn true a moment after the start,
    /// once the desktop has answered).
    virtual bool isAvailable() const = 0;
    /// Asks the desktop to bind a shortcut to `id`, described to the user by `description`;
    /// `preferredTrigger` is a hint ("CTRL+ALT+space"), the desktop or the user decides. Ends in
    /// registered() or registrationFailed().
    virtual void registerShortcut(const QString &id, const QString &description, const QString &preferredTrigger) = 0;

Q_SIGNALS:
    void availableChanged();
    /// The desktop bound `id`; `trigger` describes the keys as the desktop names them (may be
    /// empty).
    void registered(const QString &id, const QString &trigger);
    /// The desktop refused, or the user cancelled; `reason` is for the settings row.
    void registrationFailed(const QString &reason);
    /// The shortcut `id` was pressed, whichever application had the focus.
    void activated(const QString &id);
};
