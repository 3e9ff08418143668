// Classification and conversion of long texts, the size of a large DOT
// document.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "Util/TextConv.h"
#include "standins/buffers/NBuffers.h"

namespace {

// A node statement with umlauts and a euro sign, repeated to `length` units.
std::wstring MakeText(std::size_t length, wchar_t lastUnit) {
    const std::wstring piece = L"\t\"Sitzung Gr\u00FC\u00DFe \u20AC\" [shape=box, label=\"Standard\"];\n";
    std::wstring text;
    // The loop adds whole pieces and may pass the target by up to one piece less a unit, so this
    // room spares a reallocation.
    text.reserve(length + piece.size());
    while (text.size() < length) {
        text += piece;
    }
    // With the 50-unit piece, a length of 1024 takes 21 pieces, 1050 units, cut back here. The
    // last unit is then overwritten, not appended, which keeps the length exact but needs it to be
    // above zero.
    text.resize(length);
    text.back() = lastUnit;
    return text;
}

void BM_ClassifyForCp1252(benchmark::State& state) {
    // The walk reads every unit: the only unmapped one comes last.
    const std::wstring text = MakeText(static_cast<std::size_t>(state.range(0)), L'\u03A9');
    for (auto _ : state) {
        benchmark::DoNotOptimize(ClassifyForCp1252(text.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// With the default multiplier of 8 the lengths are 1024, 4096, 32768, 262144 and 1048576.
BENCHMARK(BM_ClassifyForCp1252)->Range(1 << 10, 1 << 20);

void BM_WideToUtf8(benchmark::State& state) {
    SetTextConvBuffers(NBuffers::GetTextConvBuffers());
    const std::wstring text = MakeText(static_cast<std::size_t>(state.range(0)), L'\n');
    for (auto _ : state) {
        // The result is built and freed within each pass, so its allocation counts in the time.
        std::string utf8 = WideToUtf8(text);
        benchmark::DoNotOptimize(utf8.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WideToUtf8)->Range(1 << 10, 1 << 20);

void BM_WideToCp1252(benchmark::State& state) {
    SetTextConvBuffers(NBuffers::GetTextConvBuffers());
    // Every character here, the euro sign included, exists in Windows-1252.
    const std::wstring text = MakeText(static_cast<std::size_t>(state.range(0)), L'\n');
    for (auto _ : state) {
        std::string cp1252 = WideToCp1252(text);
        benchmark::DoNotOptimize(cp1252.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WideToCp1252)->Range(1 << 10, 1 << 20);

void BM_Utf8ToWide(benchmark::State& state) {
    // Set before the input is made, since that already converts.
    SetTextConvBuffers(NBuffers::GetTextConvBuffers());
    const std::string utf8 = WideToUtf8(MakeText(static_cast<std::size_t>(state.range(0)), L'\n'));
    if (utf8.empty()) {
        state.SkipWithError("the UTF-8 input could not be made");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Utf8ToWide(utf8.c_str()));
    }
    // Counts UTF-8 bytes, not wide units: a full piece of 50 units takes 54 bytes.
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(utf8.size()));
}
BENCHMARK(BM_Utf8ToWide)->Range(1 << 10, 1 << 20);

}  // namespace
