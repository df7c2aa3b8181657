#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A user's private folders under `root` (home, configuration, data, cache, state and a runtime
// folder only the owner may enter), set in `env` as a started program finds them through the
// XDG variables: nothing of the real user's is read or written.
inline void usePrivateFolders(const QTemporaryDir &root, QProcessEnvironment &env)
{
    for (const char *dir : { "home", "config", "data", "cache", "state", "runtime" })
        QDir(root.path()).mkpath(QString::fromLatin1(dir));
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), root.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
}
