// Eight lumivar render processes started together against one alone, with
// the default temporary directory: renderings of different processes share
// no lock, so on N cores the eight take at most 1.5 * ceil(8 / N) times one
// (the "bound" counter); "ratio" is what they took.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using VClock = std::chrono::steady_clock;

// Runs `count` renderings of the engine controller's Security group at once
// and waits for all; the seconds they took.
double RenderTogether(int count, const fs::path& out) {
    const fs::path lumivar = fs::read_symlink("/proc/self/exe").parent_path() / "lumivar";
    const std::string example = (fs::path(LUMIVAR_SOURCE_DIR) / "examples" / "engine-controller.json").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const VClock::time_point start = VClock::now();
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        std::vector<std::string> args{lumivar.string(),
                                      "render",
                                      example,
                                      "--variant",
                                      "EngineHybrid",
                                      "--state-group",
                                      "Security",
                                      "--colors",
                                      "--qualified-labels",
                                      "-o",
                                      (out / ("r" + std::to_string(i) + ".png")).string()};
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            throw std::runtime_error("cannot start lumivar");
        }
        children.push_back(pid);
    }
    bool ok = true;
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (!ok) {
        throw std::runtime_error("a rendering failed");
    }
    return std::chrono::duration<double>(VClock::now() - start).count();
}

void BM_EightRenderProcessesTogether(benchmark::State& state) {
    // With the default temporary directory, as a user runs it.
    ::unsetenv("TMPDIR");
    const fs::path out = fs::temp_directory_path() / ("lumivar-bench-renders-" + std::to_string(::getpid()));
    fs::create_directories(out);
    double alone = 0.0;
    double eight = 0.0;
    int runs = 0;
    for (auto _ : state) {
        alone += RenderTogether(1, out);
        eight += RenderTogether(8, out);
        ++runs;
    }
    fs::remove_all(out);
    const unsigned int cores = std::max(1u, std::thread::hardware_concurrency());
    state.counters["alone_s"] = alone / runs;
    state.counters["eight_s"] = eight / runs;
    state.counters["ratio"] = eight / alone;
    state.counters["bound"] = 1.5 * std::ceil(8.0 / cores);
    state.counters["cores"] = cores;
}
BENCHMARK(BM_EightRenderProcessesTogether)->UseRealTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
