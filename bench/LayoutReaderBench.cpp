// Reading layout output: time per input character should stay flat as the
// output grows, whether it is many small statements or one statement (or one
// quoted string) running over many lines.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "visualizer/LayoutReader.h"

namespace {

std::vector<std::wstring> ManyNodes(long count) {
    std::vector<std::wstring> lines = {L"\tgraph [bb=\"0,0,1000,1000\"];", L"\tnode [label=\"\\N\"];"};
    for (long i = 0; i < count; ++i) {
        const std::wstring name = L"\"State " + std::to_wstring(i) + L"\"";
        lines.push_back(L"\t" + name + L"\t[height=0.5,");
        lines.push_back(L"\t\tpos=\"" + std::to_wstring(i) + L",18\",");
        lines.push_back(L"\t\twidth=1.2457];");
        lines.push_back(L"\t" + name + L" -> Default\t[label=\"10 03\", pos=\"e,1,2 3,4 5,6 7,8\"];");
    }
    lines.push_back(L"}");
    return lines;
}

std::vector<std::wstring> OneLongString(long count) {
    // A name continued over `count` lines, as the tool writes long strings.
    std::vector<std::wstring> lines = {L"\t\"word word word \\"};
    for (long i = 0; i < count; ++i) {
        lines.push_back(L"word word word word word word word word word word word word word word word word \\");
    }
    lines.push_back(L"end\"\t[height=0.5, pos=\"1,2\", width=100];");
    return lines;
}

std::vector<std::wstring> OneLongList(long count) {
    // One statement whose attribute list runs over `count` lines.
    std::vector<std::wstring> lines = {L"\tA\t["};
    for (long i = 0; i < count; ++i) {
        lines.push_back(L"\t\tattribute" + std::to_wstring(i) + L"=\"value\",");
    }
    lines.push_back(L"\t\tpos=\"1,2\"];");
    return lines;
}

template <std::vector<std::wstring> (*Make)(long)>
void ReadLines(benchmark::State& state) {
    const std::vector<std::wstring> lines = Make(state.range(0));
    std::size_t characters = 0;
    for (const std::wstring& line : lines) {
        characters += line.size() + 1;
    }
    for (auto _ : state) {
        VLayoutReader reader;
        for (const std::wstring& line : lines) {
            reader.ReadLine(line);
        }
        reader.Finish();
        benchmark::DoNotOptimize(reader.Nodes().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * characters * sizeof(wchar_t)));
    state.SetComplexityN(state.range(0));
}

BENCHMARK(ReadLines<ManyNodes>)->RangeMultiplier(8)->Range(64, 32768)->Complexity(benchmark::oN);
BENCHMARK(ReadLines<OneLongString>)->RangeMultiplier(8)->Range(64, 32768)->Complexity(benchmark::oN);
BENCHMARK(ReadLines<OneLongList>)->RangeMultiplier(8)->Range(64, 32768)->Complexity(benchmark::oN);

}  // namespace
