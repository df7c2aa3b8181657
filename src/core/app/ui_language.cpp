#include "ui_language.h"

#include "base/logging.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace {
struct Installed
{
    std::unique_ptr<QTranslator> own;
    std::unique_ptr<QTranslator> qt;
};

Installed &installed()
{
    static Installed s;
    return s;
}
} // namespace

QLocale UiLanguage::localeFor(const QString &language)
{
    const QLocale locale = language.isEmpty() ? QLocale::system() : QLocale(language);
    // A bare POSIX environment (LANG=C) reports the C locale: show the source language then.
    if (locale.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

bool UiLanguage::install(QCoreApplication &app, const QLocale &locale)
{
    uninstall(app);
    QLocale::setDefault(locale);
    Installed &s = installed();
    // English is the source language; its catalogue holds only the plural forms ("1 match",
    // "2 matches" for "%n match(es)"). A language without a catalogue shows English too.
    const auto installOwn = [&app, &s](const QLocale &language) {
        auto own = std::make_unique<QTranslator>();
        if (!own->load(language, QStringLiteral("quillmate"), QStringLiteral("_"), QStringLiteral(":/i18n")))
            return false;
        app.installTranslator(own.get());
        s.own = std::move(own);
        return true;
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    if (locale.language() == QLocale::English) {
        installOwn(english);
        return true;
    }
    const bool found = installOwn(locale);
    if (!found) {
        qCInfo(lcApp).noquote() << "no translation for" << locale.name() << "- the window stays in English";
        installOwn(english);
    }
    // Qt's own texts (the file dialog, text fields' context menus) come with Qt's translations
    // package, when it is installed.
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        app.installTranslator(qt.get());
        s.qt = std::move(qt);
    }
    return found;
}

void UiLanguage::uninstall(QCoreApplication &app)
{
    Installed &s = installed();
    if (s.own)
        app.removeTranslator(s.own.get());
    if (s.qt)
        app.removeTranslator(s.qt.get());
    s.own.reset();
    s.qt.reset();
}
