// Cold start to the first drawn frame, and peak memory (RSS), of quillmate against a bare Qt
// Quick Controls window built beside it. Each program prints "FIRST_FRAME" once that frame is
// presented, then how many shared objects it had mapped by then, and quits. Runs are paired and
// interleaved (bare, app, bare, app, ...) so that other load on the machine hits both alike; the
// figures are medians.
//
// Two starts: sign-in (an empty profile, no key) and chat (a stored key, 200 conversations of 50
// messages with 20 pictures of 1 MB among them). Start it through scripts/headless.sh: the chat
// start needs the keyring. QT_QPA_PLATFORM=offscreen, or a DISPLAY (Xvfb) for xcb figures.
#include "large_store.h"
#include "storage/preference_store.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {
struct Run
{
    double seconds = 0;
    long peakRssKb = 0;
    int sharedObjects = -1; // libraries and plugins mapped at the first frame
    bool ok = false;
};

std::filesystem::path binDir()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

Run runOnce(const std::string &program, const std::vector<std::string> &extraEnv)
{
    Run run;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return run;
    // The environment with `extraEnv` in place of the variables it names.
    std::vector<std::string> envText = extraEnv;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        const bool replaced = std::any_of(extraEnv.begin(), extraEnv.end(), [&](const std::string &x) {
            return x.rfind(name, 0) == 0;
        });
        if (!replaced)
            envText.push_back(entry);
    }
    std::vector<char *> envp;
    for (std::string &e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char *argv[] = { const_cast<char *>(program.c_str()), nullptr };
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return run;
    }
    std::string out;
    char buffer[256];
    ssize_t n = 0;
    while (out.find("FIRST_FRAME") == std::string::npos && (n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(n));
    const auto frame = std::chrono::steady_clock::now();
    // Then, untimed, the count each program prints of what it had mapped at that frame.
    while (out.find('\n', out.find("SHARED_OBJECTS")) == std::string::npos
           && (n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(n));
    if (const size_t at = out.find("SHARED_OBJECTS "); at != std::string::npos)
        run.sharedObjects = std::atoi(out.c_str() + at + 15);
    close(pipeFds[0]);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(frame - start).count();
    run.peakRssKb = usage.ru_maxrss;
    run.ok = out.find("FIRST_FRAME") != std::string::npos;
    return run;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// A profile of its own (HOME and XDG folders) for one kind of start.
std::vector<std::string> profileEnvironment(const std::string &root)
{
    return { "HOME=" + root, "XDG_DATA_HOME=" + root + "/data", "XDG_CONFIG_HOME=" + root + "/config",
             "XDG_CACHE_HOME=" + root + "/cache" };
}

struct Profiles
{
    std::string signIn;
    std::string chat;
};
Profiles g_profiles;

void startup(benchmark::State &state, const std::string *profile)
{
    const std::string bare = (binDir() / "bench_bare_window").string();
    const std::string app = (binDir() / "quillmate").string();
    const std::vector<std::string> env = profileEnvironment(*profile);
    // A warm-up pair: caches, the daily backup, the key moving to the keyring.
    runOnce(bare, env);
    runOnce(app, env);
    std::vector<double> bareMs, appMs, bareMb, appMb, bareSo, appSo;
    for (auto _ : state) {
        const Run b = runOnce(bare, env);
        const Run a = runOnce(app, env);
        if (!a.ok || !b.ok) {
            state.SkipWithError("a program did not report its first frame");
            break;
        }
        state.SetIterationTime(a.seconds);
        bareMs.push_back(b.seconds * 1000);
        appMs.push_back(a.seconds * 1000);
        bareMb.push_back(double(b.peakRssKb) / 1024.0);
        appMb.push_back(double(a.peakRssKb) / 1024.0);
        bareSo.push_back(b.sharedObjects);
        appSo.push_back(a.sharedObjects);
    }
    state.counters["bare_ms"] = median(bareMs);
    state.counters["app_ms"] = median(appMs);
    state.counters["time_x"] = median(appMs) / std::max(1e-9, median(bareMs));
    state.counters["bare_MB"] = median(bareMb);
    state.counters["app_MB"] = median(appMb);
    state.counters["memory_x"] = median(appMb) / std::max(1e-9, median(bareMb));
    // Shared objects in /proc/self/maps at the first frame: the same every run.
    state.counters["bare_so"] = median(bareSo);
    state.counters["app_so"] = median(appSo);
    state.counters["runs"] = double(appMs.size());
}
BENCHMARK_CAPTURE(startup, sign_in_vs_bare_window, &g_profiles.signIn)
    ->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(startup, chat_200_sessions_vs_bare_window, &g_profiles.chat)
    ->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    char root[] = "/tmp/quillmate-bench-XXXXXX";
    if (!mkdtemp(root))
        return 1;
    g_profiles.signIn = std::string(root) + "/sign-in";
    g_profiles.chat = std::string(root) + "/chat";
    std::filesystem::create_directories(g_profiles.signIn);
    std::filesystem::create_directories(g_profiles.chat + "/data/quillmate/quillmate");
    setenv("QUILLMATE_EXIT_AFTER_FIRST_FRAME", "1", 1);
    if (!getenv("QT_QPA_PLATFORM") && !getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Written by a child process: Linux hands a process's peak memory on through posix_spawn and
    // exec, so the bench itself must stay small.
    const pid_t writer = fork();
    if (writer == 0) {
        QCoreApplication app(argc, argv);
        // The data folder quillmate's QStandardPaths::AppDataLocation gives in that profile.
        LargeStore::write(QString::fromStdString(g_profiles.chat + "/data/quillmate/quillmate/")
                     + QLatin1String(PreferenceStore::kFileName));
        _exit(0);
    }
    int status = 0;
    if (writer < 0 || waitpid(writer, &status, 0) != writer || status != 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (getenv("QUILLMATE_BENCH_KEEP_PROFILES"))
        std::printf("profiles kept in %s\n", root);
    else
        std::filesystem::remove_all(root);
    return 0;
}
