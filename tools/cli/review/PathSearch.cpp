/*
 * Finds a shortest way between state combinations by handing a reduced set of groups to
 * NStateSpace, and turns the outcome into text or JSON. Parse produces the group and state
 * pointers that Search takes as `to` and `from`. Search explores breadth first, picks the
 * combination that meets the target or comes closest, and follows the recorded first edges back to
 * the start to get the steps. Reason and Json only format a finished VAnswer, and Json calls
 * Reason when nothing was found.
 */
#include "tools/cli/review/PathSearch.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "platform/Unicode.h"
#include "tools/cli/common/PrintableText.h"
#include "tools/cli/common/RequestText.h"
#include "tools/cli/review/StateSpace.h"

namespace NPathSearch {
namespace {

// Translates a combination's number back into group and state pointers: StateOf gives the state's
// index within group g, and States(g) maps that index to the state.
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
    // One named group pulls in its whole dependent set, because a service that moves the named
    // group may have a precondition on an unnamed one. Sets without a named group are left out, so
    // they do not multiply the number of combinations.
    for (const auto& set : NStateSpace::DependentSets(variant, every)) {
        if (std::any_of(set.begin(), set.end(),
                        [&](const Kelmar::VStateGroup* pGroup) { return named.count(pGroup); })) {
            groups.insert(groups.end(), set.begin(), set.end());
        }
    }
    // In the document's order.
    std::vector<const Kelmar::VStateGroup*> ordered;
    // The sets arrive one after another, so with groups 0 and 2 tied and 1 apart the list reads 0,
    // 2, 1; going through `every` again restores 0, 1, 2. Groups without states are dropped here,
    // since a single one would make Explore return without any combination.
    for (const Kelmar::VStateGroup* pGroup : every) {
        if (std::find(groups.begin(), groups.end(), pGroup) != groups.end() && pGroup->States().Size() != 0) {
            ordered.push_back(pGroup);
        }
    }
    NStateSpace::VStateSpace space(variant, ordered);
    // Gives ordered.size() for a group that is not walked, which the callers test before using the
    // index.
    const auto indexOf = [&](const Kelmar::VStateGroup* pGroup) {
        return static_cast<std::size_t>(std::find(ordered.begin(), ordered.end(), pGroup) - ordered.begin());
    };
    // Index 0 is a group's first state, so groups that `from` does not name start there.
    std::vector<std::uint32_t> start(ordered.size(), 0);
    for (const auto& [pGroup, pState] : from) {
        const std::size_t g = indexOf(pGroup);
        if (g < ordered.size()) {
            // The optional is dereferenced unchecked: each state must belong to the group it is
            // paired with, as Parse ensures by looking it up in that group.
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
    // Without alternatives, each service has at most one successor from a combination. A walk cut
    // short by a limit is still used below, because what it stored up to then is complete enough
    // to trace.
    answer.mLimited = !space.Explore(NStateSpace::VLimits{}, false, start);
    if (space.CombinationCount() == 0) {
        return answer;
    }
    // Combination 0 is the start, as Explore stores it before anything else.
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
        // The strict comparison keeps the earliest of equals. With a target of three groups and
        // matches of 1, 2, 2, 3 for combinations 0 to 3, `best` goes 0, 1, stays 1, then becomes 3
        // and the loop ends.
        if (matches > bestMatches || c == 0) {
            best = c;
            bestMatches = matches;
        }
        if (matches == target.size()) {
            break;
        }
    }
    // A start that already meets the target counts as found, with `best` 0 and no steps.
    answer.mFound = bestMatches == target.size();
    answer.mNearestMatches = bestMatches;
    if (!answer.mFound) {
        answer.mNearest = CombinationOf(space, best);
    }
    // Goes backwards from `best` to the start, which has no first edge and so ends the loop. If 5
    // was first reached from 2 and 2 from 0, the steps are collected as into 5, into 2, and then
    // reversed.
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

namespace {

using VJson = nlohmann::ordered_json;

// Starts from an explicit object so that an empty combination is written as {} and not null. The
// ordered JSON type keeps the groups in the combination's order.
VJson StatesJson(const VCombination& combination) {
    VJson states = VJson::object();
    for (const auto& [pGroup, pState] : combination) {
        states[NPrintableText::Utf8(pGroup->Id())] = NPrintableText::Utf8(pState->Id());
    }
    return states;
}

VJson StepsJson(const std::vector<VStep>& steps, unsigned int language) {
    VJson list = VJson::array();
    for (const VStep& step : steps) {
        // A brace list made only of name and value pairs becomes a JSON object, so each step is
        // one object in the array.
        list.push_back({{"service", NPrintableText::Utf8(step.pService->GetNamePaths())},
                        {"name", NPrintableText::Utf8(step.pService->GetName(language))},
                        {"request", step.mRequest},
                        {"after", StatesJson(step.mAfter)}});
    }
    return list;
}

}  // namespace

// Stops at the first fault and returns an empty combination. `error` is not touched on success, so
// callers should pass it in empty if they test it afterwards.
VCombination Parse(const Kelmar::VVariant& variant, const std::string& text, std::string& error) {
    VCombination combination;
    std::size_t start = 0;
    // The comparison includes text.size() so that an empty item at the end is seen. "A=1," leaves
    // start at 4, equal to the size, and the empty item is refused; "A=1" also sets start to 4,
    // past its size of 3, and the loop ends.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, end - start);
        const std::size_t equals = item.find('=');
        // Refuses "A", "=1" and "A=". Only the first equals sign splits, so "A=B=C" names state
        // "B=C" of group "A"; blanks stay part of the ids.
        if (equals == std::string::npos || equals == 0 || equals + 1 == item.size()) {
            error = "expected GROUP=STATE, got '" + item + "'";
            return {};
        }
        const std::string groupId = item.substr(0, equals);
        const std::string stateId = item.substr(equals + 1);
        const Kelmar::VStateGroup* pGroup = variant.EcuDoc().FindStateGroup(NPlatform::WideFromUtf8(groupId));
        // The lookup covers the whole ECU document, so a group may exist there and still not be
        // seen by this variant; both cases get the same message.
        if (pGroup == nullptr || !variant.SeesStateGroup(*pGroup)) {
            std::string seen;
            for (const Kelmar::VStateGroup* pSeen : variant.StateGroups()) {
                seen += (seen.empty() ? "" : ", ") + NPrintableText::Utf8(pSeen->Id());
            }
            error = "variant " + NPrintableText::Utf8(variant.Id()) + " has no state group '" + groupId +
                    "' (its groups: " + (seen.empty() ? std::string("none") : seen) + ")";
            return {};
        }
        const Kelmar::VState* pState = pGroup->States().Find(NPlatform::WideFromUtf8(stateId));
        if (pState == nullptr) {
            error = "no state '" + stateId + "' in state group '" + groupId + "'";
            return {};
        }
        // Search needs one state per group, so a repeated group is refused even if both items name
        // the same state.
        for (const auto& [pNamed, pOther] : combination) {
            if (pNamed == pGroup) {
                error = "state group '" + groupId + "' named twice";
                return {};
            }
        }
        combination.emplace_back(pGroup, pState);
        start = end + 1;
    }
    return combination;
}

// Meant for an answer that was not found: mSteps then leads to mNearest, and the step count is the
// length of that way. Without the limit wording, the walk had covered everything it could reach
// from the start.
std::string Reason(const Kelmar::VVariant& variant, const VCombination& to, const VAnswer& answer) {
    return "no sequence of services of variant " + NPrintableText::Utf8(variant.Id()) + " leads from " +
           Text(answer.mFrom) + " to " + Text(to) +
           (answer.mLimited ? " within the walk's limit of combinations" : "") +
           "; nearest reached: " + Text(answer.mNearest) + " (" + std::to_string(answer.mNearestMatches) + " of " +
           std::to_string(to.size()) + " right, " + std::to_string(answer.mSteps.size()) + " steps)";
}

std::string Json(const Kelmar::VVariant& variant, const VCombination& to, const VAnswer& answer, unsigned int language,
                 int indent) {
    VJson json = {{"variant", NPrintableText::Utf8(variant.Id())},
                  {"from", StatesJson(answer.mFrom)},
                  {"to", StatesJson(to)},
                  {"found", answer.mFound}};
    if (answer.mFound) {
        json["steps"] = StepsJson(answer.mSteps, language);
    } else {
        json["reason"] = Reason(variant, to, answer);
        // The steps are nested under "nearest" here, so a reader cannot take them for a way to the
        // target.
        json["nearest"] = {{"states", StatesJson(answer.mNearest)}, {"steps", StepsJson(answer.mSteps, language)}};
    }
    // In nlohmann::json a negative indent gives a single line, and dump throws on a string that is
    // not valid UTF-8.
    return json.dump(indent);
}

}  // namespace NPathSearch
