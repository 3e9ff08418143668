#include "tools/cli/review/PathSearch.h"

#include <algorithm>
#include <unordered_set>

#include "tools/cli/common/PrintableText.h"
#include "tools/cli/common/RequestText.h"
#include "tools/cli/review/StateSpace.h"

namespace NPathSearch {
namespace {

VCombination CombinationOf(const NStateSpace::VStateSpace& space, std::uint32_t combination) {
    VCombination states;
    for (std::size_t g = 0; g < space.Groups().size(); ++g) {
        states.emplace_back(space.Groups()[g], space.States(g)[space.StateOf(combination, g)]);
    }
    return states;
}

}  // namespace

VAnswer Search(const Kelmar::VVariant& variant, const VCombination& to, const VCombination& from) {
    std::vector<const Kelmar::VStateGroup*> every;
    for (const Kelmar::VStateGroup* pGroup : variant.StateGroups()) {
        every.push_back(pGroup);
    }
    std::unordered_set<const Kelmar::VStateGroup*> named;
    for (const auto& [pGroup, pState] : to) {
        named.insert(pGroup);
    }
    for (const auto& [pGroup, pState] : from) {
        named.insert(pGroup);
    }
    std::vector<const Kelmar::VStateGroup*> groups;
    for (const auto& set : NStateSpace::DependentSets(variant, every)) {
        if (std::any_of(set.begin(), set.end(),
                        [&](const Kelmar::VStateGroup* pGroup) { return named.count(pGroup); })) {
            groups.insert(groups.end(), set.begin(), set.end());
        }
    }
    // In the document's order.
    std::vector<const Kelmar::VStateGroup*> ordered;
    for (const Kelmar::VStateGroup* pGroup : every) {
        if (std::find(groups.begin(), groups.end(), pGroup) != groups.end() && pGroup->States().Size() != 0) {
            ordered.push_back(pGroup);
        }
    }
    NStateSpace::VStateSpace space(variant, ordered);
    const auto indexOf = [&](const Kelmar::VStateGroup* pGroup) {
        return static_cast<std::size_t>(std::find(ordered.begin(), ordered.end(), pGroup) - ordered.begin());
    };
    std::vector<std::uint32_t> start(ordered.size(), 0);
    for (const auto& [pGroup, pState] : from) {
        const std::size_t g = indexOf(pGroup);
        if (g < ordered.size()) {
            start[g] = *space.IndexOf(g, *pState);
        }
    }
    std::vector<std::pair<std::size_t, std::uint32_t>> target;
    for (const auto& [pGroup, pState] : to) {
        const std::size_t g = indexOf(pGroup);
        if (g < ordered.size()) {
            target.emplace_back(g, *space.IndexOf(g, *pState));
        }
    }
    VAnswer answer;
    answer.mLimited = !space.Explore(NStateSpace::VLimits{}, false, start);
    if (space.CombinationCount() == 0) {
        return answer;
    }
    answer.mFrom = CombinationOf(space, 0);
    // The first combination met with the most of the target right: the
    // walk meets combinations by fewest steps.
    std::uint32_t best = 0;
    std::size_t bestMatches = 0;
    for (std::uint32_t c = 0; c < space.CombinationCount(); ++c) {
        std::size_t matches = 0;
        for (const auto& [g, s] : target) {
            matches += space.StateOf(c, g) == s ? 1 : 0;
        }
        if (matches > bestMatches || c == 0) {
            best = c;
            bestMatches = matches;
        }
        if (matches == target.size()) {
            break;
        }
    }
    answer.mFound = bestMatches == target.size();
    answer.mNearestMatches = bestMatches;
    if (!answer.mFound) {
        answer.mNearest = CombinationOf(space, best);
    }
    std::vector<VStep> reversed;
    for (std::optional<std::size_t> edge = space.FirstEdgeInto(best); edge;
         edge = space.FirstEdgeInto(space.Edges()[*edge].mFrom)) {
        const NStateSpace::VEdge& step = space.Edges()[*edge];
        const NStateSpace::VMove& move = space.Moves()[step.mMove];
        reversed.push_back(VStep{move.pService, NRequestText::Of(*move.pService), CombinationOf(space, step.mTo)});
    }
    answer.mSteps.assign(reversed.rbegin(), reversed.rend());
    return answer;
}

std::string Text(const VCombination& combination) {
    std::string text;
    for (const auto& [pGroup, pState] : combination) {
        text +=
            (text.empty() ? "" : ", ") + NPrintableText::Utf8(pGroup->Id()) + "=" + NPrintableText::Utf8(pState->Id());
    }
    return text;
}

}  // namespace NPathSearch
