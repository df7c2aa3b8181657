/*
 * Builds one test's world by putting process-wide hooks in place: the preference store, credential
 * store, current settings and Qt message handler belong to the TestEnv until its destructor
 * detaches them. Debug lines from Quillmate's categories go into its log, and other messages pass
 * on to the handler installed before. A test then aims the settings at a loopback server and reads
 * back preferences or log lines.
 */
#include "test_env.h"

#include "test_server.h"

#include <QFile>
#include <QLoggingCategory>

namespace {
// The environment that collects debug lines now (one test world at a time).
TestEnv *g_current = nullptr;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The ten characters compared include the dot, so "quillmate.net" matches but a category named
    // just "quillmate" does not.
    const bool ours = context.category && qstrncmp(context.category, "quillmate.", 10) == 0;
    if (g_current && ours && type == QtDebugMsg) {
        g_current->log.append(message);
        return;
    }
    if (g_previous)
        g_previous(type, context, message);
}
} // namespace

TestEnv::TestEnv()
{
    prefs = std::make_unique<PreferenceStore>(dir.filePath(QStringLiteral("shared_preferences.json")));
    PreferenceStore::setInstance(prefs.get());
    CredentialStore::setInstance(&credentials);
    Settings::setCurrent(settings);
    // Debug lines are off by default; a test world turns Quillmate's categories on and keeps them.
    QLoggingCategory::setFilterRules(QStringLiteral("quillmate.*.debug=true"));
    g_current = this;
    g_previous = qInstallMessageHandler(collect);
}

TestEnv::~TestEnv()
{
    qInstallMessageHandler(g_previous);
    g_current = nullptr;
    QLoggingCategory::setFilterRules(QString());
    // Pending writes go out while the store and its temporary folder still exist; members are
    // destroyed only after this body.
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

QStringList TestEnv::designedLog() const
{
    QStringList lines;
    for (const QString &line : log) {
        if (!line.startsWith(QLatin1String("Transfer ended with")))
            lines.append(line);
    }
    return lines;
}
