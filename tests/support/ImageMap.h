// Where the layout tool puts each node of a drawing, from its own
// client-side image map: the oracle for hit tests.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace NTestEnvironment {

struct VImageArea {
    std::size_t index;  // of the node's statement in the DOT text, from 0
    int left;           // image pixels
    int top;
    int right;
    int bottom;
};

// Every node's area from `dot -Tcmapx` of `dotText` (written to `dir`), drawn
// with the tool's extra `options`. Nodes are numbered in the order of their
// statements. Empty when the tool fails.
std::vector<VImageArea> ImageMapAreas(std::string dotText, const std::filesystem::path& dir,
                                      const std::vector<std::string>& options = {});

}  // namespace NTestEnvironment
