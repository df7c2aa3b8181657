#pragma once

// Exposes the quick-ask window's view state to QML.

#include "screens/chat/quick_ask_state.h"
#include "screens/settings/quick_ask_shortcut_state.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

struct QuickAskStateForeign
{
    Q_GADGET
    QML_FOREIGN(QuickAskState)
    QML_NAMED_ELEMENT(QuickAsk)
    QML_SINGLETON
public:
    static QuickAskState *create(QQmlEngine *, QJSEngine *)
    {
        QuickAskState *state = QuickAskState::instance();
        QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
        return state;
    }
};

// The settings row that binds a desktop-wide shortcut to the quick-ask window.
struct QuickAskShortcutStateForeign
{
    Q_GADGET
    QML_FOREIGN(QuickAskShortcutState)
    QML_NAMED_ELEMENT(QuickAskShortcut)
    QML_SINGLETON
public:
    static QuickAskShortcutState *create(QQmlEngine *, QJSEngine *)
    {
        QuickAskShortcutState *state = QuickAskShortcutState::instance();
        QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
        return state;
    }
};
