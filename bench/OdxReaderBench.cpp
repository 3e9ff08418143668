// ODX loading: generated descriptions from 1x to 8x (1,000 to 8,000
// services with requests, responses and transitions, a base variant and ECU
// variants that inherit from it; some 4 MB per 1x), each loaded from its file
// beside `xmllint --noout` of the same file (libxml2-utils), and the memory a
// load takes above the process's baseline; one service with 200,000
// transitions as ODX and as the same content in JSON; and a package of some
// 26 KB that inflates to 511 MB, refused under the default limits.
//
// The load should grow linearly (each doubling within 2.2 times the time),
// stay within 1.3 times xmllint, take at most 4 times the file above the
// baseline, read the transitions at least half as fast per byte as JSON,
// and refuse the package within 2 s under 600 MB.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/OdxGenerator.h"
#include "model/EcuDocLoader.h"
#include "model/EcuDocWriter.h"
#include "tests/support/ZipBuilder.h"

extern char** environ;

namespace {

constexpr int kServicesPerScale = 1000;

// The C library's allocator raises its threshold for mapping large blocks to
// the largest such block freed so far: after the first load, the file's text
// and the parser's copy of it come from the heap for some sizes and from
// fresh mappings for others, a step in the time per byte between sizes. As
// in the JSON loader's benchmark, the thresholds are fixed for every size.
[[maybe_unused]] const bool kFixedHeapPolicy = [] {
    ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();

using NOdxGenerator::MakeDescription;

// The generated files, in a directory of their own removed at the end.
class VBenchFiles {
public:
    VBenchFiles() : mDir(std::filesystem::temp_directory_path() / ("lumivar-odx-bench-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(mDir);
    }
    ~VBenchFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(mDir, ignored);
    }
    VBenchFiles(const VBenchFiles&) = delete;
    VBenchFiles& operator=(const VBenchFiles&) = delete;

    // The description of `scale` times kServicesPerScale services.
    const std::filesystem::path& Description(int scale) {
        auto found = mFiles.find(scale);
        if (found == mFiles.end()) {
            const std::filesystem::path path = mDir / ("generated-" + std::to_string(scale) + "x.odx-d");
            std::ofstream(path, std::ios::binary) << MakeDescription(scale * kServicesPerScale);
            found = mFiles.emplace(scale, path).first;
        }
        return found->second;
    }

private:
    std::filesystem::path mDir;
    std::map<int, std::filesystem::path> mFiles;
};

VBenchFiles& Files() {
    static VBenchFiles files;
    return files;
}

void CountBytes(benchmark::State& state, std::uintmax_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void Loaded(benchmark::State& state, const Kelmar::VLoadResult& result) {
    if (!result.doc) {
        state.SkipWithError(("the generated description did not load: " + result.error).c_str());
    }
}

// The whole load from the file: reading, parsing, inheritance, references,
// the document.
void BM_OdxLoad(benchmark::State& state) {
    const std::filesystem::path& file = Files().Description(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const Kelmar::VLoadResult result = Kelmar::LoadEcuDocFile(file);
        Loaded(state, result);
        benchmark::DoNotOptimize(result.doc.get());
    }
    CountBytes(state, std::filesystem::file_size(file));
}
BENCHMARK(BM_OdxLoad)->RangeMultiplier(2)->Range(1, 8)->Unit(benchmark::kMillisecond)->UseRealTime();

// `xmllint --noout FILE` to its end, its wall time.
void BM_Xmllint(benchmark::State& state) {
    const std::filesystem::path& file = Files().Description(static_cast<int>(state.range(0)));
    std::string program = "xmllint";
    std::string option = "--noout";
    std::string path = file.string();
    char* argv[] = {program.data(), option.data(), path.data(), nullptr};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = -1;
        int status = 0;
        if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("xmllint cannot be started (Debian package libxml2-utils)");
            return;
        }
        while (::waitpid(pid, &status, 0) < 0) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("xmllint failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    CountBytes(state, std::filesystem::file_size(file));
}
BENCHMARK(BM_Xmllint)->RangeMultiplier(2)->Range(1, 8)->Unit(benchmark::kMillisecond)->UseManualTime();

long StatusKilobytes(const char* pKey) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(pKey, 0) == 0) {
            return std::stol(line.substr(std::strlen(pKey)));
        }
    }
    return -1;
}

// The most memory `load` takes above the process's resident memory before it
// (the C library's free heap given back first), as a multiple of `bytes`:
// the kernel's peak of resident memory, reset before the load.
template <class VLoad>
void PeakAbove(benchmark::State& state, std::uintmax_t bytes, VLoad load) {
    long peak = 0;
    for (auto _ : state) {
        ::malloc_trim(0);
        const long baseline = StatusKilobytes("VmRSS:");
        if (!(std::ofstream("/proc/self/clear_refs") << "5")) {
            state.SkipWithError("the peak of resident memory cannot be reset (/proc/self/clear_refs)");
            return;
        }
        load();
        peak = std::max(peak, StatusKilobytes("VmHWM:") - baseline);
    }
    state.counters["peak_MB"] = static_cast<double>(peak) * 1024 / 1e6;
    state.counters["peak_per_file"] = static_cast<double>(peak) * 1024 / static_cast<double>(bytes);
}

void BM_OdxLoadMemory(benchmark::State& state) {
    const std::filesystem::path& file = Files().Description(static_cast<int>(state.range(0)));
    PeakAbove(state, std::filesystem::file_size(file), [&] {
        const Kelmar::VLoadResult result = Kelmar::LoadEcuDocFile(file);
        Loaded(state, result);
    });
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
}
BENCHMARK(BM_OdxLoadMemory)->RangeMultiplier(2)->Range(1, 8)->Iterations(3)->Unit(benchmark::kMillisecond);

// The shapes of inheritance, loaded from memory: a chain of ECU variants each
// inheriting the one before (up to the 1,000 layers the reader follows; the
// 8,000-layer chain is refused, which should take no longer than loading),
// and a fan of ECU variants all inheriting the base variant. Each doubling
// of layers should stay within 2.2 times the time.
void Shape(benchmark::State& state, std::string (*make)(int), bool refused) {
    const std::string text = make(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const Kelmar::VLoadResult result = Kelmar::LoadEcuDocText(text, "shape.odx-d");
        if (refused != (result.doc == nullptr)) {
            state.SkipWithError(("the shape loaded otherwise than expected: " + result.error).c_str());
        }
        benchmark::DoNotOptimize(result.doc.get());
    }
    state.counters["layers"] = static_cast<double>(state.range(0));
    CountBytes(state, text.size());
}
void BM_OdxChain(benchmark::State& state) {
    Shape(state, NOdxGenerator::MakeChain, false);
}
BENCHMARK(BM_OdxChain)->RangeMultiplier(2)->Range(125, 1000)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_OdxChainRefused(benchmark::State& state) {
    Shape(state, NOdxGenerator::MakeChain, true);
}
BENCHMARK(BM_OdxChainRefused)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_OdxFan(benchmark::State& state) {
    Shape(state, NOdxGenerator::MakeFan, false);
}
BENCHMARK(BM_OdxFan)->RangeMultiplier(2)->Range(1000, 64000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One service with `count` transitions in a chart of as many states, each
// from its own state.
std::string ManyTransitions(int count) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ODX MODEL-VERSION=\"2.2.0\">\n<DIAG-LAYER-CONTAINER ID=\"DLC\">"
        "<SHORT-NAME>Many</SHORT-NAME>\n<BASE-VARIANTS><BASE-VARIANT ID=\"BV\"><SHORT-NAME>Base</SHORT-NAME>\n"
        "<DIAG-COMMS><DIAG-SERVICE ID=\"DS\"><SHORT-NAME>Step</SHORT-NAME>\n<STATE-TRANSITION-REFS>\n";
    for (int i = 0; i < count; ++i) {
        text += "<STATE-TRANSITION-REF ID-REF=\"T" + std::to_string(i) + "\"/>\n";
    }
    text +=
        "</STATE-TRANSITION-REFS>\n</DIAG-SERVICE></DIAG-COMMS>\n<STATE-CHARTS><STATE-CHART ID=\"SC\">"
        "<SHORT-NAME>Chart</SHORT-NAME>\n<STATE-TRANSITIONS>\n";
    for (int i = 0; i < count; ++i) {
        text += "<STATE-TRANSITION ID=\"T" + std::to_string(i) + "\"><SHORT-NAME>T" + std::to_string(i) +
                "</SHORT-NAME><SOURCE-SNREF SHORT-NAME=\"S" + std::to_string(i) + "\"/><TARGET-SNREF SHORT-NAME=\"S" +
                std::to_string((i + 1) % count) + "\"/></STATE-TRANSITION>\n";
    }
    text += "</STATE-TRANSITIONS>\n<START-STATE-SNREF SHORT-NAME=\"S0\"/>\n<STATES>\n";
    for (int i = 0; i < count; ++i) {
        text +=
            "<STATE ID=\"ST" + std::to_string(i) + "\"><SHORT-NAME>S" + std::to_string(i) + "</SHORT-NAME></STATE>\n";
    }
    text +=
        "</STATES></STATE-CHART></STATE-CHARTS>\n</BASE-VARIANT></BASE-VARIANTS>\n</DIAG-LAYER-CONTAINER>\n</ODX>\n";
    return text;
}

constexpr int kTransitions = 200000;

// The same content in both formats: the JSON is what the ODX loads to.
const std::string& TransitionsText(bool json) {
    static const std::string odx = ManyTransitions(kTransitions);
    static const std::string asJson = [] {
        const Kelmar::VLoadResult result = Kelmar::LoadEcuDocText(odx, "transitions.odx-d");
        if (!result.doc) {
            throw std::runtime_error("the transitions did not load: " + result.error);
        }
        return Kelmar::WriteEcuDocJson(*result.doc);
    }();
    return json ? asJson : odx;
}

void BM_Transitions(benchmark::State& state) {
    const bool json = state.range(0) != 0;
    const std::string& text = TransitionsText(json);
    for (auto _ : state) {
        const Kelmar::VLoadResult result =
            Kelmar::LoadEcuDocText(text, json ? "transitions.json" : "transitions.odx-d");
        Loaded(state, result);
        benchmark::DoNotOptimize(result.doc.get());
    }
    state.SetLabel(json ? "json" : "odx");
    CountBytes(state, text.size());
}
BENCHMARK(BM_Transitions)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The package that inflates to 511 MB, refused by the size it declares and,
// declaring 4,000 bytes, by inflating up to the limit.
void BM_FloodPackage(benchmark::State& state) {
    const std::optional<std::uint32_t> declared =
        state.range(0) != 0 ? std::optional<std::uint32_t>(4000) : std::optional<std::uint32_t>();
    const std::string package = NTestEnvironment::BuildFloodZip(std::size_t{511} * 1000 * 1000, declared);
    PeakAbove(state, package.size(), [&] {
        const Kelmar::VLoadResult result = Kelmar::LoadEcuDocText(package, "flood.pdx");
        if (result.doc || result.error.find("the limit of the load") == std::string::npos) {
            state.SkipWithError(("the package was not refused for its size: " + result.error).c_str());
        }
    });
    state.SetLabel(declared ? "declares 4000 bytes" : "declares its size");
    state.counters["package_KB"] = static_cast<double>(package.size()) / 1e3;
}
BENCHMARK(BM_FloodPackage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
