// Idle with a conversation open: starts quillmate signed in (a stored key and one stored
// conversation), lets it settle, and has it report what ran in the next 60 seconds without any
// input (QUILLMATE_IDLE_PROBE_SECONDS): CPU share of one core by getrusage, timer events by
// receiver class, frames drawn. Goal: at most 0.5 % of a core and no timer firing.
// Run through scripts/headless.sh (the keyring); QT_QPA_PLATFORM=offscreen or Xvfb.
// Usage: bench_idle [seconds]
#include "auth/auth_service.h"
#include "model/session_document.h"
#include "storage/preference_store.h"
#include "storage/session_index.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {
void writeProfile(const QString &storePath)
{
    PreferenceStore store(storePath);
    PreferenceStore::Batch batch;
    ChatMessages messages;
    for (int i = 0; i < 20; ++i) {
        messages.append(i % 2 ? ChatMessage::markdown(QStringLiteral("## Answer %1\n\nSome **bold** text.").arg(i))
                              : ChatMessage::user(QStringLiteral("Question %1?").arg(i)));
    }
    const QString id = QStringLiteral("1700000000000");
    batch.setString(QStringLiteral("session_") + id,
                    QString::fromStdString(SessionDocument::toJson(messages, QStringLiteral("Idle"))));
    SessionIndex::of(&store)->put(batch, id, SessionIndexEntry { QStringLiteral("Idle"), 1700000000000LL, 20 });
    batch.setStringList(QStringLiteral("all_sessions"), { id });
    // As an earlier build left it: the first start moves it to the keyring.
    batch.setString(QString::fromLatin1(AuthService::kApiKeyName), QStringLiteral("sk-bench-0123456789"));
    store.apply(std::move(batch));
    store.flush();
}
} // namespace

int main(int argc, char **argv)
{
    const std::string seconds = argc > 1 ? argv[1] : "60";
    char root[] = "/tmp/quillmate-idle-XXXXXX";
    if (!mkdtemp(root))
        return 1;
    const std::string data = std::string(root) + "/data";
    std::filesystem::create_directories(data + "/quillmate/quillmate");
    setenv("HOME", root, 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (std::string(root) + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (std::string(root) + "/cache").c_str(), 1);
    if (!getenv("QT_QPA_PLATFORM") && !getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    {
        QCoreApplication app(argc, argv);
        writeProfile(QString::fromStdString(data + "/quillmate/quillmate/") + QLatin1String(PreferenceStore::kFileName));
    }
    const std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "quillmate").string();
    // A first short start moves the key to the keyring and makes the daily backup.
    std::system(("QUILLMATE_IDLE_PROBE_SECONDS=1 " + program + " >/dev/null 2>&1").c_str());
    const std::string command = "QUILLMATE_IDLE_PROBE_SECONDS=" + seconds + " " + program + " 2>/dev/null";
    const int status = std::system(command.c_str());
    std::filesystem::remove_all(root);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
