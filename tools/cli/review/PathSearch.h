// The shortest sequence of services (fewest requests) that brings a variant
// from its start states, or chosen ones, into a chosen combination of
// states: every step a service of an activated instance whose preconditions
// on every group hold, taking its transitions (not their alternatives, the
// outcomes a tester does not choose). The walk covers the groups the target
// and start name and every group they depend on (NStateSpace::DependentSets),
// within the walk's limits.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/Kelmar.h"

namespace NPathSearch {

// A state in each of some groups.
using VCombination = std::vector<std::pair<const Kelmar::VStateGroup*, const Kelmar::VState*>>;

struct VStep {
    Kelmar::VService* pService = nullptr;
    std::string mRequest;  // hex bytes, empty without
    VCombination mAfter;   // every walked group's state after the step
};

struct VAnswer {
    bool mFound = false;
    VCombination mFrom;               // every walked group's state at the start
    std::vector<VStep> mSteps;        // to the target, or to the nearest combination
    VCombination mNearest;            // without a way: the reached combination closest to the target
    std::size_t mNearestMatches = 0;  // how many of the target's groups it has right
    bool mLimited = false;            // the walk stopped at its limits
};

// "GROUP=STATE[,GROUP=STATE...]" as states of groups the variant sees; on a
// fault, `error` says what is wrong (one line) and the result is empty.
VCombination Parse(const Kelmar::VVariant& variant, const std::string& text, std::string& error);

// `to` names at least one group; `from` may name none. Each group once.
VAnswer Search(const Kelmar::VVariant& variant, const VCombination& to, const VCombination& from);

// "Session=Programming, Security=Level3", ids as printable UTF-8.
std::string Text(const VCombination& combination);

// Why no sequence was found, naming the nearest combination: one line.
std::string Reason(const Kelmar::VVariant& variant, const VCombination& to, const VAnswer& answer);

// {"variant", "from", "to", "found", "steps": [{"service", "name",
// "request", "after"}]}, without a sequence "reason" and "nearest":
// {"states", "steps"} instead of "steps"; names in that language.
std::string Json(const Kelmar::VVariant& variant, const VCombination& to, const VAnswer& answer, unsigned int language,
                 int indent);

}  // namespace NPathSearch
