#pragma once

#include <QLocale>
#include <QString>

class QCoreApplication;

// The language the window speaks: Quillmate's catalogue (embedded under :/i18n) and Qt's own
// (its dialogs and context menus), and the default QLocale that dates and counts follow.
// Requests, prompts and stored texts never depend on it.
class UiLanguage
{
public:
    /// The locale for the `language` setting: that code, or the system's when it is empty;
    /// English (United States) when neither names a language.
    static QLocale localeFor(const QString &language);
    /// Makes `locale` the default and installs the catalogues for its language (none for
    /// English, the source language). Call before any QML is loaded. True when Quillmate's
    /// catalogue for that language was found (or none is needed).
    static bool install(QCoreApplication &app, const QLocale &locale);
    /// Takes out what install() put in (tests switch languages).
    static void uninstall(QCoreApplication &app);
};
