// lumivar render --all against the twelve single renderings of the engine
// controller (3 variants x 4 state groups) one after another, both as a user
// runs them: lumivar processes drawing with Graphviz dot.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/ProgramRun.h"

namespace {

namespace fs = std::filesystem;

const char* const kVariants[] = {"EngineDiesel", "EngineHybrid", "EngineService"};
const char* const kGroups[] = {"Session", "Security", "DtcSetting", "Communication"};

std::string Example() {
    return std::string(LUMIVAR_SOURCE_DIR) + "/examples/engine-controller.json";
}

// A directory of the benchmark's own, removed at its end.
class VScratch {
public:
    // The random suffix keeps benchmark processes running at the same time out of each other's
    // directories.
    VScratch()
        : mDir(fs::temp_directory_path() / ("lumivar-render-all-bench-" + std::to_string(std::random_device()()))) {
        fs::create_directories(mDir / "tmp");
        // Replaces the mode with exactly 0700, whatever the umask left.
        fs::permissions(mDir / "tmp", fs::perms::owner_all);
    }
    ~VScratch() {
        // The overload taking an error code reports a failed removal there instead of throwing,
        // which in a destructor would end the process.
        std::error_code error;
        fs::remove_all(mDir, error);
    }
    // A copy would remove the directory while the other object still uses it.
    VScratch(const VScratch&) = delete;
    VScratch& operator=(const VScratch&) = delete;
    const fs::path& Dir() const { return mDir; }

private:
    fs::path mDir;
};

// True only if the start and the wait both return 0; after a failed start the wait is skipped.
bool RunLumivar(const VScratch& scratch, const std::vector<std::string>& arguments) {
    NPlatform::VProgramRun run;
    return run.Start(LUMIVAR_CLI, arguments, scratch.Dir() / "tmp", scratch.Dir() / "errors.txt") == 0 &&
           run.Wait() == 0;
}

// One iteration is all twelve processes in sequence, so the reported time is for the whole set.
// The scratch directory is made before the timed loop and removed after it, outside the figures.
void TwelveSingleRenders(benchmark::State& state) {
    const VScratch scratch;
    for (auto _ : state) {
        for (const char* pVariant : kVariants) {
            for (const char* pGroup : kGroups) {
                // Each pair gets its own file, such as EngineDiesel.Session.png; later iterations
                // reuse the same twelve names.
                const std::string output = (scratch.Dir() / (std::string(pVariant) + "." + pGroup + ".png")).string();
                if (!RunLumivar(scratch,
                                {"render", Example(), "--variant", pVariant, "--state-group", pGroup, "-o", output})) {
                    state.SkipWithError("a rendering failed");
                    return;
                }
            }
        }
    }
}
// The work happens in child processes, so wall time is what counts; this process's own CPU time
// would miss it.
BENCHMARK(TwelveSingleRenders)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void RenderAll(benchmark::State& state) {
    const VScratch scratch;
    // The benchmark's argument, 1 or 8 as registered below, becomes the value of --jobs.
    const std::string jobs = std::to_string(state.range(0));
    for (auto _ : state) {
        if (!RunLumivar(scratch,
                        {"render", Example(), "--all", "-o", (scratch.Dir() / "charts").string(), "--jobs", jobs})) {
            state.SkipWithError("render --all failed");
            return;
        }
    }
}
BENCHMARK(RenderAll)->ArgName("jobs")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
