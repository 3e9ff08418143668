// ODX descriptions of a chosen size for the benchmarks: a base variant with
// `services` routines (requests, positive responses, two transitions and a
// precondition each) in one chart of 64 states, and four ECU variants that
// inherit from it, each leaving one service out; some 4 MB per 1,000
// services.
#pragma once

#include <string>

namespace NOdxGenerator {

std::string MakeDescription(int services);

// The shapes of inheritance: a base variant of a few services and a chart,
// and `layers` ECU variants. A chain: each ECU variant inherits the one
// before it (the first the base variant), and defines one service of its
// own that hides an inherited one. A fan: every ECU variant inherits the
// base variant and defines one service of its own.
std::string MakeChain(int layers);
std::string MakeFan(int layers);

}  // namespace NOdxGenerator
