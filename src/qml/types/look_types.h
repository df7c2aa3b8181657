#pragma once

// Exposes the window's look (theme, text size), the keyboard shortcuts and the settings sheet.

#include "screens/settings/appearance.h"
#include "screens/chat/chat_shortcut_actions.h"
#include "screens/settings/settings_field_model.h"
#include "screens/settings/settings_sheet_state.h"
#include "screens/sheets/shortcut_list_model.h"
#include "settings/settings.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

struct AppearanceForeign
{
    Q_GADGET
    QML_FOREIGN(Appearance)
    QML_NAMED_ELEMENT(Appearance)
    QML_SINGLETON
public:
    static Appearance *create(QQmlEngine *engine, QJSEngine *)
    {
        // A view without the program around it (a test of one screen) gets the original look
        // and keeps nothing.
        if (!Appearance::instance()) {
            Appearance::setInstance(new Appearance(Settings::current(), SettingOrigins::current(),
                                                   QString(), nullptr, engine));
        }
        Appearance *appearance = Appearance::instance();
        QJSEngine::setObjectOwnership(appearance, QJSEngine::CppOwnership);
        return appearance;
    }
};

struct ShortcutListModelForeign
{
    Q_GADGET
    QML_FOREIGN(ShortcutListModel)
    QML_NAMED_ELEMENT(ShortcutListModel)
};

struct SettingsSheetStateForeign
{
    Q_GADGET
    QML_FOREIGN(SettingsSheetState)
    QML_NAMED_ELEMENT(SettingsSheetState)
};

struct SettingsFieldModelForeign
{
    Q_GADGET
    QML_FOREIGN(SettingsFieldModel)
    QML_NAMED_ELEMENT(SettingsFieldModel)
    QML_UNCREATABLE("Part of the settings sheet")
};

struct ChatShortcutActionsForeign
{
    Q_GADGET
    QML_FOREIGN(ChatShortcutActions)
    QML_NAMED_ELEMENT(ChatShortcutActions)
};
