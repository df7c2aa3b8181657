#pragma once

#include "doubles/memory_credential_store.h"
#include "settings/settings.h"
#include "storage/preference_store.h"

#include <QStringList>
#include <QTemporaryDir>

#include <qcorotask.h>

#include <memory>

class TestServer;

// One test's world: a fresh preference file in a temporary folder, an in-memory credential
// store, the debug log captured, default settings. Restores the previous world when destroyed.
class TestEnv
{
public:
    TestEnv();
    ~TestEnv();

    /// Points the base, weather and news addresses at a loopback test server.
    void useServer(const TestServer &server);
    /// Stores an API key in the in-memory credential store.
    void signIn(const QString &key);

    QString prefsPath() const;
    /// The preference file's bytes after everything pending has been written.
    QByteArray prefsFileBytes();

    QTemporaryDir dir;
    std::unique_ptr<PreferenceStore> prefs;
    MemoryCredentialStore credentials;
    QStringList log; // debug lines in order
    // The log without the transport's diagnostic lines (Qt's own words for a failed transfer).
    QStringList designedLog() const;
    Settings settings;
};
