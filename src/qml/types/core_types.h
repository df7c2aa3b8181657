#pragma once

// Exposes the core's controllers and models to QML without the core depending on QML.

#include "app/navigator.h"
#include "chat/chat_screen_state.h"
#include "chat/message_list_model.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

struct NavigatorForeign
{
    Q_GADGET
    QML_FOREIGN(Navigator)
    QML_NAMED_ELEMENT(Navigator)
    QML_SINGLETON
public:
    static Navigator *create(QQmlEngine *, QJSEngine *)
    {
        Navigator *navigator = Navigator::instance();
        QJSEngine::setObjectOwnership(navigator, QJSEngine::CppOwnership);
        return navigator;
    }
};

struct ChatScreenStateForeign
{
    Q_GADGET
    QML_FOREIGN(ChatScreenState)
    QML_NAMED_ELEMENT(ChatScreenState)
};

struct MessageListModelForeign
{
    Q_GADGET
    QML_FOREIGN(MessageListModel)
    QML_NAMED_ELEMENT(MessageListModel)
    QML_UNCREATABLE("The chat state owns its messages")
};
