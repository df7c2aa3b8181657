/*
 * Makes two existing C++ services available to QML as singletons. Each create() hands out the
 * object that current() returns, so QML and C++ work with the same one.
 */
#pragma once

// Exposes the desktop forms of the file picker and the share service, which the view answers
// with its dialogs.

#include "platform/desktop_share_service.h"
#include "platform/dialog_file_picker.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

struct DialogFilePickerForeign
{
    Q_GADGET
    QML_FOREIGN(DialogFilePicker)
    QML_NAMED_ELEMENT(DialogFilePicker)
    QML_SINGLETON
public:
    static DialogFilePicker *create(QQmlEngine *, QJSEngine *)
    {
        DialogFilePicker *picker = DialogFilePicker::current();
        // Keeps the engine from deleting the picker when it shuts down.
        QJSEngine::setObjectOwnership(picker, QJSEngine::CppOwnership);
        return picker;
    }
};

struct DesktopShareServiceForeign
{
    Q_GADGET
    QML_FOREIGN(DesktopShareService)
    QML_NAMED_ELEMENT(DesktopShareService)
    QML_SINGLETON
public:
    static DesktopShareService *create(QQmlEngine *, QJSEngine *)
    {
        // Asked once per engine: a service made current later does not replace the one QML already
        // holds.
        DesktopShareService *service = DesktopShareService::current();
        QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
        return service;
    }
};
