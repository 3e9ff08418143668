// lumivar diff's comparison against loading the two descriptions it compares:
// two generated descriptions of about 8 MB each (six variants of 2,000
// services over 50 states), the second with 50 transitions retargeted (and,
// in BM_CompareStateAdded, a state added), loaded
// with their source locations as the command loads them. The comparison
// includes what follows from the changes (matrix cells, check findings of
// both). Figures go to docs/performance.md, not here.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench/DescriptionGenerator.h"
#include "model/EcuDocLoader.h"
#include "tools/cli/review/DescriptionDiff.h"

namespace {

struct VPair {
    std::string mOld;
    std::string mNew;
    // The same with a state added to a group, which every variant sees, so
    // that every variant's findings are compared.
    std::string mNewWithState;
};

const VPair& Texts(int variants) {
    static std::map<int, VPair> pairs;
    VPair& pair = pairs[variants];
    if (pair.mOld.empty()) {
        NDescriptionGenerator::VShape shape;
        shape.variants = variants;
        shape.servicesPerVariant = 2000;
        shape.states = 50;
        pair.mOld = NDescriptionGenerator::Generate(shape);
        pair.mNew = pair.mOld;
        const std::string from = R"(["Seed", "Unlocked"]])";
        const std::string to = R"(["Seed", "Locked"]])";
        std::size_t at = 0;
        for (int i = 0; i < 50 && (at = pair.mNew.find(from, at)) != std::string::npos; ++i) {
            pair.mNew.replace(at, from.size(), to);
        }
        pair.mNewWithState = pair.mNew;
        const std::string states = R"({"id": "Unlocked"}])";
        pair.mNewWithState.replace(pair.mNewWithState.find(states), states.size(),
                                   R"({"id": "Unlocked"}, {"id": "Spare"}])");
    }
    return pair;
}

std::unique_ptr<Kelmar::VEcuDoc> Load(const std::string& text, const char* pName) {
    Kelmar::VLoadOptions options;
    options.sourceLocations = true;
    Kelmar::VLoadResult result = Kelmar::LoadEcuDocText(text, pName, Kelmar::VLoadLimits(), options);
    if (result.doc == nullptr) {
        std::abort();
    }
    return std::move(result.doc);
}

void SetCounters(benchmark::State& state, const VPair& pair) {
    state.counters["MB each"] = static_cast<double>(pair.mOld.size()) / 1e6;
}

void BM_LoadBoth(benchmark::State& state) {
    const VPair& pair = Texts(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto pOld = Load(pair.mOld, "old.json");
        auto pNew = Load(pair.mNew, "new.json");
        benchmark::DoNotOptimize(pOld.get());
        benchmark::DoNotOptimize(pNew.get());
    }
    SetCounters(state, pair);
}

// Compares OLD with the NEW that `newText` picks.
template <std::string VPair::*newText>
void BM_CompareWith(benchmark::State& state) {
    const VPair& pair = Texts(static_cast<int>(state.range(0)));
    const auto pOld = Load(pair.mOld, "old.json");
    const auto pNew = Load(pair.*newText, "new.json");
    std::size_t entries = 0;
    for (auto _ : state) {
        entries = NDescriptionDiff::Compare(*pOld, *pNew, {}).size();
        benchmark::DoNotOptimize(entries);
    }
    SetCounters(state, pair);
    state.counters["entries"] = static_cast<double>(entries);
}

void BM_Compare(benchmark::State& state) {
    BM_CompareWith<&VPair::mNew>(state);
}

void BM_CompareStateAdded(benchmark::State& state) {
    BM_CompareWith<&VPair::mNewWithState>(state);
}

void BM_CompareWithoutDerived(benchmark::State& state) {
    const VPair& pair = Texts(static_cast<int>(state.range(0)));
    const auto pOld = Load(pair.mOld, "old.json");
    const auto pNew = Load(pair.mNew, "new.json");
    NDescriptionDiff::VDiffSettings settings;
    settings.mDerived = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(NDescriptionDiff::Compare(*pOld, *pNew, settings).size());
    }
    SetCounters(state, pair);
}

}  // namespace

// 6 variants: about 8.3 MB each; 12: twice that, for linearity.
BENCHMARK(BM_LoadBoth)->Arg(6)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compare)->Arg(6)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareStateAdded)->Arg(6)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareWithoutDerived)->Arg(6)->Arg(12)->Unit(benchmark::kMillisecond);
