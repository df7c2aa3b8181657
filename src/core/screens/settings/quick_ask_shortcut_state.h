#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class GlobalShortcuts;

// The settings row that binds a desktop-wide shortcut to the quick-ask window. It shows only
// where the desktop offers global shortcuts; the desktop (or its dialog) picks the keys.
class QuickAskShortcutState : public QObject
{
    Q_OBJECT
    /// Whether the row is shown: the desktop offers global shortcuts.
    Q_PROPERTY(bool available READ isAvailable NOTIFY availableChanged)
    /// True while the desktop is asked (its dialog may be open).
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    /// What came of the last request: the keys bound, or why none were.
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)

public:
    /// The shortcut's identifier with the desktop.
    static constexpr const char *kShortcutId = "quick-ask";
    /// The keys suggested to the desktop (its own notation).
    static constexpr const char *kPreferredTrigger = "CTRL+ALT+space";

    static QuickAskShortcutState *instance();
    explicit QuickAskShortcutState(GlobalShortcuts *shortcuts, QObject *parent = nullptr);

    /// Follows `shortcuts` instead (nullptr: none, the row hides).
    void setFacility(GlobalShortcuts *shortcuts);

    bool isAvailable() const;
    bool isBusy() const { return m_busy; }
    QString status() const { return m_status; }

    /// "Set shortcut…": asks the desktop to bind the quick-ask shortcut.
    Q_INVOKABLE void registerShortcut();

Q_SIGNALS:
    void availableChanged();
    void busyChanged();
    void statusChanged();
    /// The bound shortcut was pressed: the quick-ask window should show.
    void quickAskRequested();

private:
    void setBusy(bool busy);
    void setStatus(const QString &status);

    QPointer<GlobalShortcuts> m_shortcuts;
    bool m_busy = false;
    QString m_status;
};
