// Description files of a chosen size for the benchmarks: one variant after
// another, each with classes of instances of services whose transitions stay
// near their source state, so the layout tool's work grows with the graph
// and not faster.
#pragma once

#include <string>

namespace NDescriptionGenerator {

struct VShape {
    int variants = 1;
    int servicesPerVariant = 100;
    // States of the group "Session"; the group "Security" has three more.
    int states = 20;
    // Transitions of each service in "Session", from consecutive states.
    int transitionsPerService = 2;
    int servicesPerInstance = 10;
    int instancesPerClass = 10;
};

// Variants are "Variant0", ...; the group to draw is "Session", its states
// "S0", "S1", ...
std::string Generate(const VShape& shape);

}  // namespace NDescriptionGenerator
