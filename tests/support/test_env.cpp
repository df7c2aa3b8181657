#include "test_env.h"

#include "app/debug_log.h"
#include "test_server.h"

#include <QFile>

TestEnv::TestEnv()
{
    prefs = std::make_unique<PreferenceStore>(dir.filePath(QStringLiteral("shared_preferences.json")));
    PreferenceStore::setInstance(prefs.get());
    CredentialStore::setInstance(&credentials);
    Settings::setCurrent(settings);
    DebugLog::setSink([this](const QString &line) { log.append(line); });
}

TestEnv::~TestEnv()
{
    DebugLog::setSink(nullptr);
    prefs->flush();
    PreferenceStore::setInstance(nullptr);
    CredentialStore::setInstance(nullptr);
    Settings::setCurrent(Settings {});
}

void TestEnv::useServer(const TestServer &server)
{
    settings.baseUrl = QUrl(server.baseUrl());
    settings.weatherUrl = QUrl(server.baseUrl());
    settings.newsUrl = QUrl(server.baseUrl());
    Settings::setCurrent(settings);
}

void TestEnv::signIn(const QString &key)
{
    credentials.entries.insert(QStringLiteral("quillmate_api_key"), key);
}

QString TestEnv::prefsPath() const
{
    return prefs->filePath();
}

QByteArray TestEnv::prefsFileBytes()
{
    prefs->flush();
    QFile f(prefsPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
