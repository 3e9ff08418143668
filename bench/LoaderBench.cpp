// Loading descriptions against parsing the same text: the load (parse into
// the ordered tree, then the document) should stay a small multiple of the
// bare parse, and both linear in the number of services and of states.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <nlohmann/json.hpp>

#include <string>

#include "bench/DescriptionGenerator.h"
#include "model/EcuDocLoader.h"

namespace {

using NDescriptionGenerator::VShape;

VShape Services(long count) {
    VShape shape;
    shape.servicesPerVariant = static_cast<int>(count);
    return shape;
}

VShape States(long count) {
    VShape shape;
    shape.states = static_cast<int>(count);
    return shape;
}

// The description the loading goal names: five variants of 2,000 services.
VShape FiveVariants(long /*unused*/) {
    VShape shape;
    shape.variants = 5;
    shape.servicesPerVariant = 2000;
    // About 780 bytes per service, as in the description the goal names.
    shape.transitionsPerService = 8;
    return shape;
}

// What both benchmarks report for the text of one size.
void Count(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetComplexityN(state.range(0));
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    // Time per service or state: flat where the cost is linear.
    if (state.range(0) > 0) {
        state.counters["per_item"] =
            benchmark::Counter(static_cast<double>(state.range(0)),
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
}

// The C library's allocator sets its thresholds for mapping large blocks and
// for giving the heap's free top back to the kernel from the largest block
// freed so far, up to a cap that loads of 50,000 services and more pass: from
// there on every load took its memory fresh from the kernel, while smaller
// loads reused the heap, a step the complexity fit read as N lg N. Fixed thresholds give every size the same
// policy: a load reuses the heap its predecessor freed (`Load`), or, with the
// heap given back before each load, takes fresh pages as a host's first load
// in a process does (`LoadFresh`).
[[maybe_unused]] const bool kFixedHeapPolicy = [] {
    // The cap the dynamic threshold stops at on 64-bit systems.
    ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();

enum class VHeap { Reused, Fresh };

template <VShape (*Shape)(long), VHeap heap = VHeap::Reused>
void Load(benchmark::State& state) {
    const std::string text = NDescriptionGenerator::Generate(Shape(state.range(0)));
    for (auto _ : state) {
        if constexpr (heap == VHeap::Fresh) {
            state.PauseTiming();
            ::malloc_trim(0);
            state.ResumeTiming();
        }
        Kelmar::VLoadResult result = Kelmar::LoadEcuDocText(text, "generated.json");
        if (!result.doc) {
            state.SkipWithError(result.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(result.doc.get());
    }
    Count(state, text);
}

// The JSON library's own parse into its tree, without ordering or checks.
template <VShape (*Shape)(long)>
void BareParse(benchmark::State& state) {
    const std::string text = NDescriptionGenerator::Generate(Shape(state.range(0)));
    for (auto _ : state) {
        nlohmann::json value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value.size());
    }
    Count(state, text);
}

constexpr auto kUnit = benchmark::kMillisecond;

// The first loads of a size take fresh pages from the kernel as the heap
// grows to it (two loads here, as the C library's threshold for mapping
// large blocks rises after the first), which makes them markedly slower
// than the later ones (docs/performance.md). A large size runs once per
// repetition, so those loads would stand out in the complexity fit. The library runs a benchmark's warm-up only when
// the benchmark also sets its own minimum time (Google Benchmark 1.7), so both are set; the minimum time is the
// library's default.
constexpr double kWarmUpSeconds = 1.0;
constexpr double kMinSeconds = 0.5;

// Sizes 1, 2, 5, 10, 20, 50, ... from `from` to `to`, so the complexity fit
// has points all along the range and none dominates it alone.
void Sizes(benchmark::internal::Benchmark* pBenchmark, long from, long to) {
    for (long decade = from; decade <= to; decade *= 10) {
        for (long step : {1, 2, 5}) {
            if (decade * step <= to) {
                pBenchmark->Arg(decade * step);
            }
        }
    }
    pBenchmark->Unit(kUnit)->MinTime(kMinSeconds)->MinWarmUpTime(kWarmUpSeconds)->Complexity();
}

BENCHMARK(Load<Services>)->Name("Load/services")->Apply([](auto* p) { Sizes(p, 1, 100000); });
BENCHMARK(BareParse<Services>)->Name("BareParse/services")->Apply([](auto* p) { Sizes(p, 1, 100000); });
BENCHMARK(Load<Services, VHeap::Fresh>)->Name("LoadFresh/services")->Apply([](auto* p) { Sizes(p, 1, 100000); });
BENCHMARK(Load<States>)->Name("Load/states")->Apply([](auto* p) { Sizes(p, 10, 100000); });
BENCHMARK(BareParse<States>)->Name("BareParse/states")->Apply([](auto* p) { Sizes(p, 10, 100000); });
BENCHMARK(Load<States, VHeap::Fresh>)->Name("LoadFresh/states")->Apply([](auto* p) { Sizes(p, 10, 100000); });
BENCHMARK(Load<FiveVariants>)
    ->Name("Load/5x2000")
    ->Arg(0)
    ->Unit(kUnit)
    ->MinTime(kMinSeconds)
    ->MinWarmUpTime(kWarmUpSeconds);
BENCHMARK(BareParse<FiveVariants>)
    ->Name("BareParse/5x2000")
    ->Arg(0)
    ->Unit(kUnit)
    ->MinTime(kMinSeconds)
    ->MinWarmUpTime(kWarmUpSeconds);

}  // namespace
