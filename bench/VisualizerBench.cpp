// The component's own work on generated descriptions: the DOT text (the walk,
// assembly, conversion and file write), reading real layout output as the
// component does (file, UTF-8 decoding, parsing), hit tests, and a whole
// rendering with a stand-in layout tool that copies prepared output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "bench/DescriptionGenerator.h"
#include "bench/QuietOutput.h"
#include "model/EcuDocLoader.h"
#include "platform/CommandProcess.h"
#include "platform/Win32.h"
#include "visualizer/VLumivarImpl.h"

namespace {

namespace fs = std::filesystem;

fs::path ProgramDirectory() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

// A temporary directory of this process's own: the component's file names
// are fixed, and other renderings may be using the shared one.
char gTempDirName[] = "/tmp/lumivar-bench-XXXXXX";

void RemoveTempDir() {
    std::error_code ignored;
    fs::remove_all(gTempDirName, ignored);
}

const std::wstring& PrivateTempDir() {
    static const std::wstring directory = [] {
        if (::mkdtemp(gTempDirName) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit(RemoveTempDir);
        return fs::path(gTempDirName).wstring() + L"/";
    }();
    return directory;
}

// A loaded description with `states` states in the drawn group and
// `services` services, each with two transitions there; by default a tenth
// as many services as states (at least ten).
struct VDrawing {
    std::unique_ptr<Kelmar::VEcuDoc> pDoc;
    std::unique_ptr<VLumivarImpl> pImpl;
    long services = 0;

    explicit VDrawing(long states, long serviceCount = 0, const wchar_t* layoutTool = L"dot") {
        NDescriptionGenerator::VShape shape;
        shape.states = static_cast<int>(states);
        shape.servicesPerVariant = static_cast<int>(serviceCount > 0 ? serviceCount : std::max(10L, states / 10));
        services = shape.servicesPerVariant;
        Kelmar::VLoadResult loaded = Kelmar::LoadEcuDocText(NDescriptionGenerator::Generate(shape), "bench.json");
        if (!loaded.doc) {
            std::fprintf(stderr, "%s\n", loaded.error.c_str());
            std::abort();
        }
        pDoc = std::move(loaded.doc);
        pImpl = std::make_unique<VLumivarImpl>(layoutTool, *pDoc->FindVariant(L"Variant0"),
                                               *pDoc->FindStateGroup(L"Session"));
        pImpl->mTempDir = PrivateTempDir();
        pImpl->mLanguageId = 1033;
    }

    fs::path DotFile() const { return fs::path(pImpl->mTempDir) / "tempDotFile.tmp"; }
};

// As many services as states, so the walk's pairs grow as the square; in
// either drawing style (the compact one merges the walk's changes after it).
template <VLumivarStyle Style>
void DotText(benchmark::State& state) {
    VDrawing drawing(state.range(0), state.range(0));
    SetLumivarStyle(*drawing.pImpl, Style);
    for (auto _ : state) {
        if (!drawing.pImpl->WriteDotFile()) {
            state.SkipWithError("the DOT file cannot be written");
            return;
        }
    }
    fs::remove(drawing.DotFile());
    // The walk asks every service about every state: time per such pair.
    const double pairs = static_cast<double>(drawing.services) * static_cast<double>(state.range(0));
    state.SetComplexityN(static_cast<std::int64_t>(pairs));
    state.counters["services"] = static_cast<double>(drawing.services);
    state.counters["per_service_state"] =
        benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ReadLayoutOutput(benchmark::State& state) {
    VDrawing drawing(state.range(0));
    drawing.pImpl->WriteDotFile();
    const fs::path layout = fs::path(drawing.pImpl->mTempDir) / "bench-layout.dot";
    const std::string command = "dot -q -Tdot -o'" + layout.string() + "' '" + drawing.DotFile().string() + "'";
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError("dot did not run");
        return;
    }
    const auto bytes = static_cast<std::int64_t>(fs::file_size(layout));
    for (auto _ : state) {
        std::ifstream file(layout, std::ios::in | std::ios::binary);
        drawing.pImpl->ReadLayout(file);
    }
    if (drawing.pImpl->mNodeGeometry.size() != static_cast<std::size_t>(state.range(0))) {
        state.SkipWithError("not every node was read");
    }
    fs::remove(layout);
    fs::remove(drawing.DotFile());
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetComplexityN(state.range(0));
}

// `hit`: a pixel inside the box of the middle state; otherwise one in no box.
template <bool hit>
void GetStateAt(benchmark::State& state) {
    VDrawing drawing(state.range(0));
    VLumivarImpl& impl = *drawing.pImpl;
    impl.mDpi = 96;
    const Kelmar::VStateCollection& states = impl.mpStateGroup->States();
    int index = 0;
    for (auto it = states.Begin(); it != states.End(); ++it, ++index) {
        impl.mNodeGeometry[it->GetName(impl.mLanguageId)] = NodeGeometry{100 * index + 50, 18, 120, 48};
    }
    const int x = hit ? (100 * (index / 2) + 50) * 96 / 72 : -1000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(impl.GetStateAt(x, 24));
    }
    if ((impl.GetStateAt(x, 24) != nullptr) != hit) {
        state.SkipWithError("the hit test gave the wrong answer");
    }
    state.SetComplexityN(state.range(0));
}

// The floor GetStateAt is measured against: the same node boxes in a flat
// array, each with its bounds in points, scanned for the same pixel with
// nothing else done. `hit` as above.
template <bool hit>
void PlainBoxScan(benchmark::State& state) {
    struct VBox {
        double left;
        double right;
        double bottom;
        double top;
        const void* pState;
    };
    std::vector<VBox> boxes;
    const auto count = static_cast<int>(state.range(0));
    for (int index = 0; index < count; ++index) {
        const double cx = 100.0 * index + 50.0;
        boxes.push_back(VBox{cx - 45.0, cx + 45.0, 0.0, 36.0, &boxes});
    }
    const double px = hit ? 100.0 * (count / 2) + 50.0 : -750.0;
    const double py = 18.0;
    for (auto _ : state) {
        const void* pFound = nullptr;
        for (const VBox& box : boxes) {
            if (box.left <= px && px <= box.right && box.bottom <= py && py <= box.top) {
                pFound = box.pState;
                break;
            }
        }
        benchmark::DoNotOptimize(pFound);
    }
    state.SetComplexityN(state.range(0));
}

// A whole Render through the command interpreter, with the stand-in in place
// of the layout tool: the time outside the layout tool, the stand-in's two
// starts included. Arguments: states and transitions.
void RenderWithStandIn(benchmark::State& state) {
    const fs::path bin = ProgramDirectory();
    const fs::path standIn = bin / "lumivar-layout-standin";
    const fs::path interpreter = bin / "lumivar-cmd";
    if (!fs::exists(standIn) || !fs::exists(interpreter)) {
        state.SkipWithError("lumivar-layout-standin or lumivar-cmd is not built");
        return;
    }
    VDrawing drawing(state.range(0), state.range(1) / 2, standIn.wstring().c_str());
    const fs::path prepared = fs::path(drawing.pImpl->mTempDir) / "bench-standin";
    fs::create_directories(prepared);
    drawing.pImpl->WriteDotFile();
    const std::string dot = "'" + drawing.DotFile().string() + "'";
    if (std::system(("dot -Tpng -o'" + (prepared / "prepared.png").string() + "' " + dot).c_str()) != 0 ||
        std::system(("dot -q -Tdot -o'" + (prepared / "prepared.dot").string() + "' " + dot).c_str()) != 0) {
        state.SkipWithError("dot did not run");
        return;
    }
    ::setenv("ComSpec", interpreter.c_str(), 1);
    ::setenv("LUMIVAR_STANDIN_DIR", prepared.c_str(), 1);
    const std::wstring image = (prepared / "image.png").wstring();
    {
        const VQuietOutput quiet;
        for (auto _ : state) {
            drawing.pImpl->Render(image.c_str(), L"png", 96, L"", 0, false, nullptr, nullptr);
        }
    }
    if (drawing.pImpl->mNodeGeometry.size() != static_cast<std::size_t>(state.range(0))) {
        state.SkipWithError("the rendering read no layout");
    }
    fs::remove_all(prepared);
}

// One run of the command interpreter with nothing to do, as the component
// starts it (process group, null input and output, captured error output)
// and waits for it: what each of a rendering's four commands costs beyond
// its own work.
void InterpreterRun(benchmark::State& state) {
    const std::wstring interpreter = (ProgramDirectory() / "lumivar-cmd").wstring();
    for (auto _ : state) {
        NPlatform::VCommandProcess process;
        std::wstring commandLine = L"/C ";
        if (!process.Start(interpreter, commandLine.data())) {
            state.SkipWithError("lumivar-cmd did not start");
            return;
        }
        HANDLE handle = process.Process();
        MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, 0);
        if (process.Outcome().end != NPlatform::VCommandOutcome::VEnd::Exited) {
            state.SkipWithError("lumivar-cmd did not end");
            return;
        }
    }
}

// The fit is over the pairs: the walk's questions grow with them, what the
// text holds (edges, nodes) only with the states, the file's opening and
// closing not at all.
BENCHMARK(DotText<VLumivarStyle::Full>)
    ->Name("DotText")
    ->RangeMultiplier(10)
    ->Range(100, 10000)
    ->Arg(300)
    ->Arg(3000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();
BENCHMARK(DotText<VLumivarStyle::Compact>)
    ->Name("DotText/compact")
    ->RangeMultiplier(10)
    ->Range(100, 10000)
    ->Arg(300)
    ->Arg(3000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();
BENCHMARK(ReadLayoutOutput)
    ->RangeMultiplier(10)
    ->Range(100, 10000)
    ->Arg(300)
    ->Arg(3000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();
BENCHMARK(GetStateAt<true>)->Name("GetStateAt/hit")->RangeMultiplier(10)->Range(100, 10000)->Complexity();
BENCHMARK(GetStateAt<false>)->Name("GetStateAt/miss")->RangeMultiplier(10)->Range(100, 10000)->Complexity();
BENCHMARK(PlainBoxScan<true>)->Name("PlainBoxScan/hit")->RangeMultiplier(10)->Range(100, 10000)->Complexity();
BENCHMARK(PlainBoxScan<false>)->Name("PlainBoxScan/miss")->RangeMultiplier(10)->Range(100, 10000)->Complexity();
BENCHMARK(InterpreterRun)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RenderWithStandIn)->Args({20, 40})->Args({100, 150})->Args({300, 600})->Unit(benchmark::kMillisecond);

}  // namespace
