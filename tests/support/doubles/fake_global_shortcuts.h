#pragma once

#include "platform/global_shortcuts.h"

#include <QStringList>

// Test double: a desktop that offers global shortcuts while `available` is set; it records each
// registration asked for and answers only when the test says so.
class FakeGlobalShortcuts : public GlobalShortcuts
{
    Q_OBJECT
public:
    using GlobalShortcuts::GlobalShortcuts;

    struct Registration
    {
        QString id;
        QString description;
        QString preferredTrigger;
    };

    bool isAvailable() const override { return m_available; }
    void registerShortcut(const QString &id, const QString &description, const QString &preferredTrigger) override
    {
        registrations.append({ id, description, preferredTrigger });
    }

    void setAvailable(bool available)
    {
        if (m_available == available)
            return;
        m_available = available;
        Q_EMIT availableChanged();
    }
    /// The desktop's answer to the last registration.
    void answer(const QString &trigger) { Q_EMIT registered(registrations.last().id, trigger); }
    void refuse(const QString &reason) { Q_EMIT registrationFailed(reason); }
    void press(const QString &id) { Q_EMIT activated(id); }

    QList<Registration> registrations;

private:
    bool m_available = false;
};
