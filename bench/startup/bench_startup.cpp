// Cold start to the first drawn frame of the sign-in screen, and peak memory (RSS), of quillmate
// against a bare Qt Quick Controls window built beside it, in the same run on the same machine.
// Each program prints "FIRST_FRAME" once that frame is presented and quits.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    bool ok = false;
};

std::filesystem::path binDir()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

Run runOnce(const std::string &program)
{
    Run run;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char *argv[] = { const_cast<char *>(program.c_str()), nullptr };
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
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
    close(pipeFds[0]);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(frame - start).count();
    run.peakRssKb = usage.ru_maxrss;
    run.ok = out.find("FIRST_FRAME") != std::string::npos;
    return run;
}

void startup(benchmark::State &state, const char *name)
{
    const std::string program = (binDir() / name).string();
    long peak = 0;
    for (auto _ : state) {
        const Run run = runOnce(program);
        if (!run.ok) {
            state.SkipWithError("the program did not report its first frame");
            break;
        }
        state.SetIterationTime(run.seconds);
        peak = std::max(peak, run.peakRssKb);
    }
    state.counters["peak_rss_MB"] = double(peak) / 1024.0;
}
BENCHMARK_CAPTURE(startup, bare_quick_controls_window, "bench_bare_window")
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(startup, quillmate_sign_in, "quillmate")
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    // A private, empty profile: no stored key, so quillmate routes to the sign-in screen.
    char profile[] = "/tmp/quillmate-bench-XXXXXX";
    if (!mkdtemp(profile))
        return 1;
    setenv("HOME", profile, 1);
    setenv("XDG_DATA_HOME", profile, 1);
    setenv("XDG_CONFIG_HOME", profile, 1);
    setenv("XDG_CACHE_HOME", profile, 1);
    setenv("QUILLMATE_EXIT_AFTER_FIRST_FRAME", "1", 1);
    if (!getenv("QT_QPA_PLATFORM") && !getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(profile);
    return 0;
}
