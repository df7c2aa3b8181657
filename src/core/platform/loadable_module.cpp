#include "loadable_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

QString LoadableModule::defaultDirectory()
{
    // The tray's module is needed before the application object exists: ask the kernel.
    const QString programDir = QCoreApplication::instance()
        ? QCoreApplication::applicationDirPath()
        : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return QDir::cleanPath(programDir + QStringLiteral("/../lib/quillmate"));
}

QString LoadableModule::filePath(const QString &directory, const char *name)
{
    return directory + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".so");
}

void *LoadableModule::resolve(const QString &directory, const char *name, const char *symbol, QString *error)
{
    const QString path = filePath(directory, name);
    if (!QFileInfo::exists(path)) {
        *error = QStringLiteral("%1 is missing").arg(path);
        return nullptr;
    }
    QLibrary library(path);
    // Every symbol now: a module that does not fit this program fails here, not at a later call.
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library.load()) {
        *error = library.errorString();
        return nullptr;
    }
    void *entry = reinterpret_cast<void *>(library.resolve(symbol));
    if (!entry)
        *error = QStringLiteral("%1 has no %2: not a module of this program").arg(path, QLatin1String(symbol));
    // The library object goes; the module stays loaded (QLibrary unloads only when asked).
    return entry;
}
