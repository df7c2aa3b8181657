/*
 * Registers the shared window presence as a QML singleton. The factory hands the engine the
 * existing instance and keeps ownership in C++, so the engine does not delete it.
 */
#pragma once

// Exposes the window's presence (tray requests) to QML.

#include "app/window_presence.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

struct WindowPresenceForeign
{
    Q_GADGET
    QML_FOREIGN(WindowPresence)
    QML_NAMED_ELEMENT(WindowPresence)
    QML_SINGLETON
public:
    static WindowPresence *create(QQmlEngine *, QJSEngine *)
    {
        WindowPresence *presence = WindowPresence::instance();
        QJSEngine::setObjectOwnership(presence, QJSEngine::CppOwnership);
        return presence;
    }
};
