// ODX descriptions of a chosen size for the benchmarks: a base variant with
// `services` routines (requests, positive responses, two transitions and a
// precondition each) in one chart of 64 states, and four ECU variants that
// inherit from it, each leaving one service out; some 4 MB per 1,000
// services.
#pragma once

#include <string>

namespace NOdxGenerator {

std::string MakeDescription(int services);

}  // namespace NOdxGenerator
