// The compact style's edges: the state changes the walk kept, merged into
// one edge per pair of states, and the changes of a service that resets
// (nearly) every state drawn once, from a mark that stands for any state.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "visualizer/DotEscape.h"
#include "visualizer/DotStatements.h"
#include "visualizer/VLumivarImpl.h"

using namespace NDotStatements;

namespace {

// A service moves "any state" to its target when it comes from at least
// kMinMarkSources states and from every other state of the group but at most
// kMaxMarkExceptions, which its label then names.
constexpr std::size_t kMinMarkSources = 3;
constexpr std::size_t kMaxMarkExceptions = 2;
// An edge lists up to kMaxLabelLines services; past that, the first
// kMaxLabelLines - 1 and how many more there are.
constexpr std::size_t kMaxLabelLines = 8;

constexpr std::wstring_view kHtmlLabelStart = L"\" [arrowhead=normal label=<";
constexpr std::wstring_view kHtmlLabelEnd = L"> ";
constexpr std::wstring_view kMarkIdBase = L"(any state)";
constexpr std::wstring_view kMarkAttributes =
    L"\" [shape=point width=0.1 color = \"black\" xlabel=\"any state\" fontsize =\"8\"]";

struct VEdge {
    // Null for the mark.
    const Kelmar::VState* mpSource = nullptr;
    const Kelmar::VState* mpTarget = nullptr;
    std::vector<std::size_t> mServices;
};

}  // namespace

void VLumivarImpl::KeepCompactChanges(Kelmar::VService& service, Kelmar::VStateManager& manager, bool grayed,
                                      const std::wstring& label) {
    bool kept = false;
    Kelmar::VStateCollection& states = mpStateGroup->States();
    for (Kelmar::VExternalIterator<Kelmar::VState> it = states.Begin(); it != states.End(); ++it) {
        Kelmar::VState& state = **it;
        const Kelmar::VState* pTarget = manager.GetExecutiveTransition(state);
        if (pTarget == nullptr || std::wstring_view(state.GetName(mLanguageId)).empty() ||
            std::wstring_view(pTarget->GetName(mLanguageId)).empty()) {
            continue;
        }
        if (!kept) {
            // Only a service with a change takes a colour, as in the full
            // drawing. Of the two it is asked for, the second is the one it
            // keeps.
            kept = true;
            VCompactService& entry = mCompactServices.emplace_back();
            entry.mLabel = label;
            entry.mGray = grayed;
            if (!grayed) {
                if (mServiceColoring) {
                    mServiceKey.assign(service.GetNamePaths());
                    ServiceColor(mServiceKey);
                }
                entry.mColor.assign(ServiceColor(mServiceKey));
            }
        }
        mCompactChanges.push_back(VCompactChange{&state, pTarget, mCompactServices.size() - 1});
    }
}

void VLumivarImpl::AppendCompactEdges() {
    std::vector<const Kelmar::VState*> order;
    std::unordered_map<const Kelmar::VState*, std::size_t> position;
    Kelmar::VStateCollection& states = mpStateGroup->States();
    for (Kelmar::VExternalIterator<Kelmar::VState> it = states.Begin(); it != states.End(); ++it) {
        position.emplace(&**it, order.size());
        order.push_back(&**it);
    }

    // Per service and target, how many other states of the group it comes
    // from (a service leads each state to one target, so each once).
    using VReset = std::pair<std::size_t, const Kelmar::VState*>;
    const auto inGroup = [&](const VCompactChange& change) {
        return change.mpSource != change.mpTarget && position.count(change.mpSource) != 0 &&
               position.count(change.mpTarget) != 0;
    };
    std::map<VReset, std::size_t> sources;
    for (const VCompactChange& change : mCompactChanges) {
        if (inGroup(change)) {
            ++sources[VReset{change.mService, change.mpTarget}];
        }
    }
    // The resets drawn from the mark, with the states each does not come
    // from; only these few are looked at state by state.
    const std::size_t others = order.empty() ? 0 : order.size() - 1;
    std::map<VReset, std::vector<const Kelmar::VState*>> resets;
    for (const auto& [reset, count] : sources) {
        if (count >= kMinMarkSources && count + kMaxMarkExceptions >= others) {
            resets.emplace(reset, std::vector<const Kelmar::VState*>());
        }
    }
    if (!resets.empty()) {
        std::map<VReset, std::vector<bool>> reached;
        for (const VCompactChange& change : mCompactChanges) {
            const VReset reset{change.mService, change.mpTarget};
            if (inGroup(change) && resets.count(reset) != 0) {
                reached.try_emplace(reset, order.size(), false).first->second[position.at(change.mpSource)] = true;
            }
        }
        for (auto& [reset, missing] : resets) {
            const std::vector<bool>& from = reached.at(reset);
            for (std::size_t i = 0; i < order.size(); ++i) {
                if (order[i] != reset.second && !from[i]) {
                    missing.push_back(order[i]);
                }
            }
        }
    }

    // One edge per pair, in the order the walk found the pair's first change.
    std::vector<VEdge> edges;
    std::map<std::pair<const Kelmar::VState*, const Kelmar::VState*>, std::size_t> edgeOfPair;
    for (const VCompactChange& change : mCompactChanges) {
        const bool fromMark =
            change.mpSource != change.mpTarget && resets.count(VReset{change.mService, change.mpTarget}) != 0;
        const Kelmar::VState* pSource = fromMark ? nullptr : change.mpSource;
        const auto [pair, added] = edgeOfPair.try_emplace({pSource, change.mpTarget}, edges.size());
        if (added) {
            edges.push_back(VEdge{pSource, change.mpTarget, {}});
        }
        std::vector<std::size_t>& services = edges[pair->second].mServices;
        if (services.empty() || services.back() != change.mService) {
            services.push_back(change.mService);
        }
    }

    std::wstring markId;
    if (!resets.empty()) {
        // An ID no state's node has: not a state's name, nor an ID given to a
        // state that shares its name.
        const auto taken = [&](const std::wstring& id) { return mNodeIds.StateOf(id) != nullptr; };
        markId.assign(kMarkIdBase);
        for (unsigned int number = 2; taken(markId); ++number) {
            markId.assign(kMarkIdBase);
            markId += L' ';
            markId += std::to_wstring(number);
        }
        mNodes += L'"';
        AppendDotNodeName(mNodes, markId);
        mNodes += kMarkAttributes;
    }

    for (const VEdge& edge : edges) {
        mEdges += kEdgeStart;
        if (edge.mpSource == nullptr) {
            AppendDotNodeName(mEdges, markId);
        } else {
            AppendNodeId(mEdges, *edge.mpSource, edge.mpSource->GetName(mLanguageId));
        }
        mEdges += kEdgeArrow;
        AppendNodeId(mEdges, *edge.mpTarget, edge.mpTarget->GetName(mLanguageId));
        mEdges += kHtmlLabelStart;
        const std::size_t shown = edge.mServices.size() <= kMaxLabelLines ? edge.mServices.size() : kMaxLabelLines - 1;
        for (std::size_t i = 0; i < shown; ++i) {
            const VCompactService& service = mCompactServices[edge.mServices[i]];
            if (i > 0) {
                mEdges += L"<br/>";
            }
            mEdges += L"<font color=\"";
            mEdges += service.mGray ? std::wstring_view(L"gray") : std::wstring_view(service.mColor);
            mEdges += L"\">";
            AppendHtmlEscaped(mEdges, service.mLabel);
            if (edge.mpSource == nullptr) {
                const std::vector<const Kelmar::VState*>& missing =
                    resets.find(VReset{edge.mServices[i], edge.mpTarget})->second;
                for (std::size_t m = 0; m < missing.size(); ++m) {
                    mEdges += m == 0 ? std::wstring_view(L" (except ") : std::wstring_view(L", ");
                    AppendHtmlEscaped(mEdges, missing[m]->GetName(mLanguageId));
                }
                if (!missing.empty()) {
                    mEdges += L')';
                }
            }
            mEdges += L"</font>";
        }
        if (shown < edge.mServices.size()) {
            mEdges += L"<br/>+";
            mEdges += std::to_wstring(edge.mServices.size() - shown);
            mEdges += L" more";
        }
        mEdges += kHtmlLabelEnd;

        // The line takes the colour of the services not drawn gray when they
        // share one; gray when all are gray; black otherwise.
        const std::wstring* pColor = nullptr;
        bool shared = true;
        for (const std::size_t index : edge.mServices) {
            const VCompactService& service = mCompactServices[index];
            if (service.mGray) {
                continue;
            }
            if (pColor == nullptr) {
                pColor = &service.mColor;
            } else if (*pColor != service.mColor) {
                shared = false;
            }
        }
        if (pColor == nullptr) {
            mEdges += kGrayEdge;
        } else {
            const std::wstring_view color = shared ? std::wstring_view(*pColor) : std::wstring_view(L"black");
            AppendColors(mEdges, color, color);
        }
        mEdges += kEdgeEnd;
    }
}
