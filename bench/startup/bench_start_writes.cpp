// What a signed-in start writes to the store's folder, with the large store (about 23 MB: 200
// conversations, 20 pictures of 1 MB). quillmate starts on a copy of that profile and is left
// alone for a while (no user action), then asked to quit (SIGTERM). inotify watches the folder
// of shared_preferences.json all along; every file created, written or renamed into it counts,
// with its size, as bytes written. The figures: bytes and events during the start (expected 0:
// counting the launch waits for the next write), and at quit (the launch count reaches the disk
// then, with one write of the store).
//
// Run it through scripts/headless.sh (the start needs the keyring). A warm-up start first moves
// the key from the store to the keyring and makes the day's backup (in backups/ beside the file,
// watched separately). QUILLMATE_BENCH_SETTLE_S sets how long a start is watched (default 8 s).
// strace gives the same answer from the system calls:
//   strace -f -e trace=openat,rename,write -o trace.txt build/bin/quillmate
// with the profile's XDG_DATA_HOME: no openat of the folder for writing until quit.
#include "large_store.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {
std::string g_root;
std::string g_storeFolder;

std::filesystem::path binDir()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

pid_t spawnApp(bool exitAfterFirstFrame)
{
    std::vector<std::string> envText = { "HOME=" + g_root, "XDG_DATA_HOME=" + g_root + "/data",
                                         "XDG_CONFIG_HOME=" + g_root + "/config", "XDG_CACHE_HOME=" + g_root + "/cache" };
    if (exitAfterFirstFrame)
        envText.push_back("QUILLMATE_EXIT_AFTER_FIRST_FRAME=1");
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string &x : envText)
            replaced = replaced || x.rfind(name, 0) == 0;
        if (!replaced && name != "QUILLMATE_EXIT_AFTER_FIRST_FRAME=")
            envText.push_back(entry);
    }
    std::vector<char *> envp;
    for (std::string &e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string program = (binDir() / "quillmate").string();
    char *argv[] = { const_cast<char *>(program.c_str()), nullptr };
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Files touched in a watched folder since the last drain, with their sizes now.
struct Writes
{
    long events = 0;
    std::map<std::string, long long> files; // path -> size when drained
    long long bytes() const
    {
        long long sum = 0;
        for (const auto &[path, size] : files)
            sum += size;
        return sum;
    }
};

class FolderWatch
{
public:
    FolderWatch() : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) { }
    ~FolderWatch()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    void watch(const std::string &folder)
    {
        const int wd = inotify_add_watch(m_fd, folder.c_str(),
                                         IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB);
        if (wd >= 0)
            m_folders[wd] = folder;
    }
    Writes drain()
    {
        Writes out;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (char *p = buffer; p < buffer + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(p);
                ++out.events;
                if (event->len > 0) {
                    const std::string path = m_folders[event->wd] + "/" + event->name;
                    std::error_code error;
                    const auto size = std::filesystem::file_size(path, error);
                    // A temporary file renamed away meanwhile: its bytes show under the new name.
                    out.files[path] = error ? 0 : (long long)size;
                }
                p += sizeof(inotify_event) + event->len;
            }
        }
        return out;
    }

private:
    int m_fd = -1;
    std::map<int, std::string> m_folders;
};

void waitFor(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
}

void signedInStart(benchmark::State &state)
{
    const char *settleText = getenv("QUILLMATE_BENCH_SETTLE_S");
    const int settleSeconds = settleText ? std::max(1, atoi(settleText)) : 8;
    long long startBytes = 0, startEvents = 0, quitBytes = 0, backupBytes = 0;
    for (auto _ : state) {
        FolderWatch store;
        store.watch(g_storeFolder);
        FolderWatch backups;
        backups.watch(g_storeFolder + "/backups");
        const pid_t pid = spawnApp(false);
        if (pid < 0) {
            state.SkipWithError("quillmate could not be started (build the quillmate target)");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(settleSeconds));
        const Writes atStart = store.drain();
        kill(pid, SIGTERM);
        waitFor(pid);
        const Writes atQuit = store.drain();
        startBytes += atStart.bytes();
        startEvents += atStart.events;
        quitBytes += atQuit.bytes();
        backupBytes += backups.drain().bytes();
        for (const auto &[path, size] : atStart.files)
            std::fprintf(stderr, "written at start: %s (%lld bytes)\n", path.c_str(), size);
    }
    const double runs = double(state.iterations());
    state.counters["start_bytes"] = double(startBytes) / runs;
    state.counters["start_events"] = double(startEvents) / runs;
    state.counters["quit_bytes"] = double(quitBytes) / runs;
    state.counters["backup_bytes"] = double(backupBytes) / runs;
    std::error_code error;
    state.counters["store_MB"] =
        double(std::filesystem::file_size(g_storeFolder + "/shared_preferences.json", error)) / (1024.0 * 1024.0);
}
BENCHMARK(signedInStart)->Iterations(3)->Unit(benchmark::kSecond);
} // namespace

int main(int argc, char **argv)
{
    char root[] = "/tmp/quillmate-start-writes-XXXXXX";
    if (!mkdtemp(root))
        return 1;
    g_root = root;
    // The data folder quillmate's QStandardPaths::AppDataLocation gives in that profile.
    g_storeFolder = g_root + "/data/quillmate/quillmate";
    std::filesystem::create_directories(g_storeFolder);
    if (!getenv("QT_QPA_PLATFORM") && !getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const pid_t writer = fork();
    if (writer == 0) {
        QCoreApplication app(argc, argv);
        LargeStore::write(QString::fromStdString(g_storeFolder + "/") + QLatin1String(PreferenceStore::kFileName));
        _exit(0);
    }
    int status = 0;
    if (writer < 0 || waitpid(writer, &status, 0) != writer || status != 0)
        return 1;
    // Warm-up: the key moves to the keyring, the day's backup is made.
    if (const pid_t warm = spawnApp(true); warm > 0)
        waitFor(warm);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (getenv("QUILLMATE_BENCH_KEEP_PROFILES"))
        std::printf("profile kept in %s\n", root);
    else
        std::filesystem::remove_all(root);
    return 0;
}
