// The layout reader on arbitrary bytes as the layout tool's output, followed
// by hit queries at extreme pixels and resolutions and at every node read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "model/EcuDocLoader.h"
#include "visualizer/VLumivarImpl.h"

namespace {

// One document and one visualizer for the whole run; never destroyed.
struct VTarget {
    std::unique_ptr<Kelmar::VEcuDoc> doc;
    VLumivarImpl* pLumivar = nullptr;
};

// Built on the first call and shared by all later inputs, which saves loading the description each
// time. The text is fixed, so a failure to load it is a broken setup and aborts.
VTarget& Target() {
    static VTarget* const pTarget = [] {
        auto* pNew = new VTarget;
        Kelmar::VLoadResult loaded = Kelmar::LoadEcuDocText(R"({
          "languages": [{"id": 1033, "name": "English"}], "defaultLanguage": 1033,
          "stateGroups": [{"id": "G", "states": [{"id": "A"}, {"id": "B", "name": "State B"},
            {"id": "P", "name": "%Load"}, {"id": "L", "name": "two\r\nlines"}, {"id": "E", "name": ""}]}],
          "variants": [{"id": "V"}]})",
                                                            "target.json");
        if (!loaded.doc) {
            std::abort();
        }
        pNew->doc = std::move(loaded.doc);
        // The visualizer is built from objects inside the document, so the document is stored in
        // the target first and lives as long.
        pNew->pLumivar = new VLumivarImpl(L"dot", *pNew->doc->Variants().front(), *pNew->doc->StateGroups().front());
        return pNew;
    }();
    return *pTarget;
}

constexpr int kMin = std::numeric_limits<int>::min();
constexpr int kMax = std::numeric_limits<int>::max();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size) {
    VLumivarImpl& lumivar = *Target().pLumivar;
    // The visualizer outlives each input; without this reset, nodes of an earlier input could
    // affect the result and a failure would not repeat from its input alone.
    lumivar.mNodeGeometry.clear();
    lumivar.mLayoutFrame.reset();

    // The first byte picks the resolution; the rest is the layout output.
    static constexpr int kDpis[] = {96, 72, 1, 2400, 150, kMax, kMin, -96, 0};
    // The remainder keeps the index within the nine entries: a first byte of 11 picks entry 2, a
    // resolution of 1. Empty input uses 96 and an empty layout.
    lumivar.mDpi = size > 0 ? kDpis[pData[0] % (sizeof kDpis / sizeof kDpis[0])] : 96;
    const std::string text = size > 0 ? std::string(reinterpret_cast<const char*>(pData) + 1, size - 1) : std::string();
    std::istringstream output(text);
    lumivar.ReadLayout(output);

    for (const int x : {0, 1, -1, 4, 100, 65535, kMax, kMin}) {
        for (const int y : {0, 1, -1, 4, 100, 65535, kMax, kMin}) {
            (void)lumivar.GetStateAt(x, y);
        }
    }
    // The sums are formed in long long and then limited: kMax plus a width of 10 stays kMax, where
    // int arithmetic would overflow in the fuzzer itself.
    const auto clamped = [](long long value) { return static_cast<int>(std::clamp<long long>(value, kMin, kMax)); };
    for (const auto& [name, geometry] : lumivar.mNodeGeometry) {
        (void)lumivar.GetStateAt(geometry.x, geometry.y);
        (void)lumivar.GetStateAt(clamped(static_cast<long long>(geometry.x) + geometry.width),
                                 clamped(static_cast<long long>(geometry.y) - geometry.height));
    }
    return 0;
}
