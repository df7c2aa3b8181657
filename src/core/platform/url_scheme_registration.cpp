/*
 * On Windows, writes the per-user registry keys that make this executable open quillmate: links;
 * elsewhere the function body is empty.
 */
#include "url_scheme_registration.h"

#ifdef Q_OS_WIN
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#endif

void registerUrlScheme()
{
#ifdef Q_OS_WIN
    const QString exe = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    // Both parts are quoted so that paths with spaces stay whole; %1 stays literal for Windows to
    // replace with the link.
    const QString command = QLatin1Char('"') + exe + QStringLiteral("\" \"%1\"");
    QSettings keys(QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes\\quillmate"),
                   QSettings::NativeFormat);
    // A program that has moved yields a different command, so the keys are rewritten.
    if (keys.value(QStringLiteral("shell/open/command/Default")).toString() == command)
        return;
    keys.setValue(QStringLiteral("Default"), QStringLiteral("URL:Quillmate link"));
    keys.setValue(QStringLiteral("URL Protocol"), QString());
    keys.setValue(QStringLiteral("DefaultIcon/Default"), QLatin1Char('"') + exe + QStringLiteral("\",0"));
    // The check above reads this value alone, so it goes in after the others.
    keys.setValue(QStringLiteral("shell/open/command/Default"), command);
    keys.sync();
#endif
}
