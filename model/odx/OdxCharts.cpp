// The state charts as state groups: their states, their transitions, and
// the transition and precondition references services make into them.
#include "model/odx/OdxReaderParts.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Unicode.h"

namespace Kelmar::NOdx::NReader {

// A state group's id: the chart's SHORT-NAME, qualified by its ECU's base
// variant when there are several ECUs.
std::wstring VReader::GroupId(std::string_view chartName, std::size_t ecu) const {
    if (mEcuNames.empty()) {
        return Wide(chartName);
    }
    return Wide(mEcuNames[ecu]) + L"." + Wide(chartName);
}

// A state chart: in each ECU whose variants see it, its states join the
// state group of its SHORT-NAME, the start state first; its transitions
// are kept for the services.
void VReader::ReadChart(const Node& chart, const VLayer& layer,
                        const std::vector<std::pair<std::size_t, std::wstring>>& groups) {
    VOdxContainer& container = *layer.pContainer;
    const std::string_view chartName = RequiredShortName(chart, container);
    // By SHORT-NAME, each state's place in `order`, where the
    // transitions find their ends without a look-up per ECU.
    std::unordered_map<std::string_view, std::size_t> states;
    std::vector<Node> order;
    // The tables are sized once for a chart of many states.
    const auto stateNodes = chart.child("STATES").children("STATE");
    const auto stateCount = static_cast<std::size_t>(std::distance(stateNodes.begin(), stateNodes.end()));
    states.reserve(stateCount);
    order.reserve(stateCount);
    for (const Node state : stateNodes) {
        if (!states.emplace(RequiredShortName(state, container), order.size()).second) {
            Fail(state, container, "chart " + Quoted(chartName) + " has two states named " + Quoted(ShortName(state)));
        }
        order.push_back(state);
    }
    // A chart without START-STATE-SNREF starts in its first state, so
    // that what it holds can still be drawn and checked.
    const Node startRef = chart.child("START-STATE-SNREF");
    std::string_view startName = order.empty() ? std::string_view() : ShortName(order.front());
    std::string missingStart;  // the message when there is none
    std::string missingStartWarning;
    std::size_t startAt = 0;
    if (startRef) {
        startName = startRef.attribute("SHORT-NAME").value();
        const auto start = states.find(startName);
        if (start == states.end()) {
            Fail(startRef, container,
                 "START-STATE-SNREF " + Quoted(startName) + " names no state of chart " + Quoted(chartName));
        }
        // The start state first, the others in document order.
        startAt = start->second;
        std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(startAt),
                    order.begin() + static_cast<std::ptrdiff_t>(startAt) + 1);
    } else if (!order.empty()) {
        missingStart = "chart " + Quoted(chartName) + " of layer " + Quoted(ShortName(layer.node)) +
                       " has no START-STATE-SNREF; its first state " + Quoted(startName) + " is taken as the start";
        missingStartWarning = Warn(container, missingStart);
    }
    const auto place = [startAt](std::size_t at) { return at < startAt ? at + 1 : at == startAt ? 0 : at; };

    struct VEnds {
        Node transition;
        std::size_t from;  // places in `order`
        std::size_t to;
    };
    std::vector<VEnds> transitions;
    const auto transitionNodes = chart.child("STATE-TRANSITIONS").children("STATE-TRANSITION");
    transitions.reserve(static_cast<std::size_t>(std::distance(transitionNodes.begin(), transitionNodes.end())));
    for (const Node transition : transitionNodes) {
        VEnds ends{transition, 0, 0};
        for (const auto& [pRef, pEnd] : {std::pair{"SOURCE-SNREF", &ends.from}, std::pair{"TARGET-SNREF", &ends.to}}) {
            const Node ref = transition.child(pRef);
            if (!ref) {
                Fail(transition, container, std::string("missing ") + pRef);
            }
            const std::string_view name = ref.attribute("SHORT-NAME").value();
            const auto found = states.find(name);
            if (found == states.end()) {
                Fail(ref, container,
                     std::string(pRef) + " " + Quoted(name) + " names no state of chart " + Quoted(chartName));
            }
            *pEnd = place(found->second);
        }
        transitions.push_back(ends);
    }

    // A chart a variant's own one hides is no loss; one of a layer no
    // variant inherits is.
    if (groups.empty() && layer.progress != VLayer::VProgress::Done) {
        Warn(container, "chart " + Quoted(chartName) + " of layer " + Quoted(ShortName(layer.node)) +
                            (mEcuNames.empty() ? " is passed over: no variant inherits the layer"
                                               : " is passed over: no variant inherits the layer, so it belongs "
                                                 "to none of the ECUs"));
    }
    mStates.reserve(mStates.size() + groups.size() * order.size());
    mTransitions.reserve(mTransitions.size() + groups.size() * transitions.size());
    for (const auto& [ecu, id] : groups) {
        VStateGroup* pGroup = mpDoc->AddStateGroup(id, DisplayName(chart));
        if (!pGroup) {
            Fail(chart, container, "two state groups would have the id " + Quoted(NPlatform::Utf8FromWide(id)));
        }
        if (id != Wide(chartName)) {
            pGroup->SetSourceName(Wide(chartName));
        }
        mGroupOf.emplace(EcuKey(chart, ecu), pGroup);
        Locate(pGroup, chart);
        if (mpSources && !missingStart.empty()) {
            mpSources->AddGroupWarning({missingStartWarning, pGroup, nullptr});
            mpSources->AddFinding(
                VFormatFinding{"odx-missing-start-state", true, missingStart, Location(chart), pGroup});
        }
        std::vector<VState*> created;
        created.reserve(order.size());
        for (const Node& state : order) {
            const std::wstring id = Wide(ShortName(state));
            VState* pState = pGroup->States().Find(id);
            if (!pState) {
                pState = pGroup->AddState(id, DisplayName(state));
                Locate(pState, state);
            }
            created.push_back(pState);
            mStates.emplace(EcuKey(state, ecu), pState);
        }
        for (const VEnds& ends : transitions) {
            mTransitions.emplace(EcuKey(ends.transition, ecu),
                                 VChartTransition{pGroup, created[ends.from], created[ends.to], chart});
        }
    }
}

VReader::VCondition VReader::ConditionOf(const Node& ref) {
    const Node byName = ref.child("IN-PARAM-IF-SNREF");
    const Node byPath = ref.child("IN-PARAM-IF-SNPATHREF");
    VCondition condition;
    condition.given = ref.child("VALUE") || byName || byPath;
    condition.parameter =
        byPath ? Trim(byPath.attribute("SHORT-NAME-PATH").value()) : Trim(byName.attribute("SHORT-NAME").value());
    condition.value = ChildText(ref, "VALUE");
    return condition;
}

// "PARAM = VALUE", the reason an alternative transition is taken.
std::wstring VReader::ReasonText(const Node& ref) {
    const VCondition condition = ConditionOf(ref);
    if (!condition.given) {
        return {};
    }
    return Wide(condition.parameter) + L" = " + Wide(condition.value);
}

// A reference into a chart whose layer no variant of the ECU inherits.
void VReader::WarnOtherEcu(const Node& comm, const VOdxContainer& container, const char* pWhat, const Node& target,
                           std::size_t ecu) {
    Warn(container, CommText(comm) + ": " + pWhat + " " + Quoted(ShortName(target)) + " is passed over for ECU " +
                        Quoted(mEcuNames.empty() ? std::string_view() : mEcuNames[ecu]) +
                        ": its chart is in a layer that ECU does not inherit");
}

// Whether a reference into `chart` counts for the variant: the chart is
// of the variant's ECU, and the variant sees no other chart of its name.
bool VReader::InSeenChart(const VCommRef& comm, const VLayer& variant, std::size_t ecu, const Node& chart,
                          const char* pWhat, const Node& target) {
    const VLayer* pOwner = LayerOf(chart);
    const std::vector<std::size_t> ecus = pOwner ? EcusOf(*pOwner) : std::vector<std::size_t>{};
    if (std::find(ecus.begin(), ecus.end(), ecu) == ecus.end()) {
        WarnOtherEcu(comm.node, *comm.pContainer, pWhat, target, ecu);
        return false;
    }
    const auto own = variant.charts.byName.find(ShortName(chart));
    if (own != variant.charts.byName.end() && variant.charts.items[own->second].node != chart) {
        const VLayer* pSeen = variant.charts.items[own->second].pOwner;
        std::string warning =
            Warn(*comm.pContainer, CommText(comm.node) + ": " + pWhat + " " + Quoted(ShortName(target)) + " of chart " +
                                       Quoted(ShortName(chart)) + " of layer " +
                                       Quoted(pOwner ? ShortName(pOwner->node) : std::string_view()) +
                                       " is passed over for variant " + Quoted(ShortName(variant.node)) +
                                       ", which sees the chart of that name of layer " +
                                       Quoted(pSeen ? ShortName(pSeen->node) : std::string_view()));
        if (mpSources) {
            mPendingGroupWarnings[&variant].push_back(
                {std::move(warning), &variant, variant.charts.items[own->second].node});
        }
        return false;
    }
    return true;
}

VResolvedRefs VReader::ResolveRefs(const VCommRef& comm, const VLayer& variant, std::size_t ecu) {
    VResolvedRefs refs;
    for (const Node ref : comm.node.child("STATE-TRANSITION-REFS").children("STATE-TRANSITION-REF")) {
        const Node node = Resolve(ref, *comm.pContainer, {"STATE-TRANSITION"}, nullptr, &variant);
        if (mChartTransitions.count(node) == 0) {
            Fail(ref, *comm.pContainer, "ID-REF names a STATE-TRANSITION outside any state chart");
        }
        if (InSeenChart(comm, variant, ecu, ChartOf(node), "transition", node)) {
            refs.transitions.emplace_back(ref, node);
        }
    }
    for (const Node ref : comm.node.child("PRE-CONDITION-STATE-REFS").children("PRE-CONDITION-STATE-REF")) {
        const Node node = Resolve(ref, *comm.pContainer, {"STATE"}, nullptr, &variant);
        if (mChartStates.count(node) == 0) {
            Fail(ref, *comm.pContainer, "ID-REF names a STATE outside any state chart");
        }
        if (InSeenChart(comm, variant, ecu, ChartOf(node), "precondition state", node)) {
            refs.preconditions.emplace_back(ref, node);
        }
    }
    return refs;
}

// Every chart's states and transitions, so that a reference can tell
// a chart's element from anything else.
void VReader::IndexCharts() {
    for (const auto& pContainer : mContainers) {
        for (VLayer* pLayer : mLayersOf[pContainer.get()]) {
            for (const Node chart : pLayer->node.child("STATE-CHARTS").children("STATE-CHART")) {
                for (const Node state : chart.child("STATES").children("STATE")) {
                    mChartStates.insert(state);
                }
                for (const Node transition : chart.child("STATE-TRANSITIONS").children("STATE-TRANSITION")) {
                    mChartTransitions.insert(transition);
                }
            }
        }
    }
}

}  // namespace Kelmar::NOdx::NReader
