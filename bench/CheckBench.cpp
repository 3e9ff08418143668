// lumivar check against lumivar list on the same generated files, both as
// processes a user runs: JSON descriptions of one variant with 2,000 and
// 4,000 services in a group of 50 states (services tied to the group
// "Security" by their preconditions), and the ODX loader benchmark's files
// at 4x and 8x (4,000 and 8,000 services in a chart of 64 states, a base
// variant and four ECU variants).
//
// check should take at most 3 times list on each file, and a file twice as
// large at most 2.2 times as long.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/DescriptionGenerator.h"
#include "bench/OdxGenerator.h"
#include "platform/ProgramRun.h"

namespace {

namespace fs = std::filesystem;

// The generated files, in a directory of their own removed at the end.
class VFiles {
public:
    VFiles() : mDir(fs::temp_directory_path() / ("lumivar-check-bench-" + std::to_string(std::random_device()()))) {
        fs::create_directories(mDir / "tmp");
        fs::permissions(mDir / "tmp", fs::perms::owner_all);
    }
    ~VFiles() {
        std::error_code error;
        fs::remove_all(mDir, error);
    }
    VFiles(const VFiles&) = delete;
    VFiles& operator=(const VFiles&) = delete;

    const fs::path& Dir() const { return mDir; }

    // JSON: `services` services in one variant, 50 states.
    fs::path Json(int services) {
        const fs::path file = mDir / ("services-" + std::to_string(services) + ".json");
        if (!fs::exists(file)) {
            NDescriptionGenerator::VShape shape;
            shape.servicesPerVariant = services;
            shape.states = 50;
            Write(file, NDescriptionGenerator::Generate(shape));
        }
        return file;
    }

    // ODX: `scale` times 1,000 services.
    fs::path Odx(int scale) {
        const fs::path file = mDir / ("scale-" + std::to_string(scale) + ".odx-d");
        if (!fs::exists(file)) {
            Write(file, NOdxGenerator::MakeDescription(scale * 1000));
        }
        return file;
    }

private:
    static void Write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

    fs::path mDir;
};

VFiles& Files() {
    static VFiles files;
    return files;
}

// Runs lumivar; list exits 0, check 0 or 1 (findings).
bool RunLumivar(const std::vector<std::string>& arguments) {
    NPlatform::VProgramRun run;
    if (run.Start(LUMIVAR_CLI, arguments, Files().Dir() / "tmp", Files().Dir() / "errors.txt") != 0) {
        return false;
    }
    const int status = run.Wait();
    return status == 0 || (arguments.front() == "check" && status == 1);
}

void Run(benchmark::State& state, const fs::path& file, const char* pCommand) {
    std::vector<std::string> arguments{pCommand, file.string()};
    if (std::string(pCommand) == "check") {
        arguments.insert(arguments.end(), {"--format", "json"});
    }
    for (auto _ : state) {
        if (!RunLumivar(arguments)) {
            state.SkipWithError("lumivar failed on the generated file");
            return;
        }
    }
    state.counters["MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
}

void JsonList(benchmark::State& state) {
    Run(state, Files().Json(static_cast<int>(state.range(0))), "list");
}
void JsonCheck(benchmark::State& state) {
    Run(state, Files().Json(static_cast<int>(state.range(0))), "check");
}
void OdxList(benchmark::State& state) {
    Run(state, Files().Odx(static_cast<int>(state.range(0))), "list");
}
void OdxCheck(benchmark::State& state) {
    Run(state, Files().Odx(static_cast<int>(state.range(0))), "check");
}

}  // namespace

BENCHMARK(JsonList)->Name("List/json_services")->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(JsonCheck)->Name("Check/json_services")->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OdxList)->Name("List/odx_scale")->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OdxCheck)->Name("Check/odx_scale")->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
