/*
 * Numbers the states of each group and walks their combinations breadth first, each combination
 * being a row of Width() state indexes. The VStateSpace constructor turns the variant's services
 * into moves on those indexes, and Explore applies the moves to one combination after another,
 * with Intern giving each new row the next number. That numbering serves as the walk's queue, and
 * the first edge stored with each row lets a caller trace a way back to the start. DependentSets
 * works without a space and tells callers which groups have to be walked together.
 */
#include "tools/cli/review/StateSpace.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <unordered_set>

namespace NStateSpace {
namespace {

// Marks the start in mFirstEdge, the one combination that no edge led to.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

}  // namespace

// Relies on mTransitions being sorted by source. For (0,2), (1,0), (1,3), (4,1), state 1 gives the
// two middle entries and state 2 gives an empty span. The span points into mTransitions and is
// valid only while that vector is unchanged.
std::span<const VGroupMove::VTransition> VGroupMove::From(std::uint32_t state) const {
    const auto first =
        std::lower_bound(mTransitions.begin(), mTransitions.end(), state,
                         [](const VTransition& transition, std::uint32_t s) { return transition.first < s; });
    auto last = first;
    while (last != mTransitions.end() && last->first == state) {
        ++last;
    }
    return {first, last};
}

VStateSpace::VStateSpace(const Kelmar::VVariant& variant, std::vector<const Kelmar::VStateGroup*> groups)
    : mGroups(std::move(groups)) {
    std::unordered_map<const Kelmar::VStateGroup*, std::size_t> groupIndex;
    for (std::size_t g = 0; g < mGroups.size(); ++g) {
        groupIndex.emplace(mGroups[g], g);
        mStates.emplace_back();
        mIndex.emplace_back();
        const Kelmar::VStateCollection& states = mGroups[g]->States();
        for (auto it = states.Begin(); it != states.End(); ++it) {
            // The size is taken before the push, so a state's number in mIndex equals its position
            // in mStates.
            mIndex.back().emplace(it.operator->(), static_cast<std::uint32_t>(mStates.back().size()));
            mStates.back().push_back(it.operator->());
        }
    }
    for (Kelmar::VDiagInstance* pInstance : variant.DiagInstances()) {
        for (const auto& pService : pInstance->Services()) {
            VMove move;
            move.pService = pService.get();
            // Services of instances that are not activated are still recorded as moves; MayRun is
            // what refuses them.
            move.mActivated = pInstance->IsActivated();
            for (const auto& pManager : pService->Transitions().Managers()) {
                const auto found = groupIndex.find(&pManager->StateGroup());
                // Skips groups outside this space and managers that hold nothing. A precondition
                // on a group outside the space is therefore not checked, which is why groups that
                // depend on one another belong in one space.
                if (found == groupIndex.end() ||
                    (pManager->TransitionList().empty() && pManager->AlternativeTransitions().empty() &&
                     pManager->Preconditions().empty())) {
                    continue;
                }
                VGroupMove part;
                part.mGroup = found->second;
                const auto& index = mIndex[part.mGroup];
                part.mTransitions.reserve(pManager->TransitionList().size() +
                                          pManager->AlternativeTransitions().size());
                for (const auto& [pFrom, pTo] : pManager->TransitionList()) {
                    // `at` throws std::out_of_range if a transition names a state that is not in
                    // the manager's own group.
                    part.mTransitions.emplace_back(index.at(pFrom), index.at(pTo));
                }
                for (const Kelmar::VAlternativeTransition& alternative : pManager->AlternativeTransitions()) {
                    part.mTransitions.emplace_back(index.at(alternative.mpFrom), index.at(alternative.mpTo));
                    mHasAlternatives = true;
                }
                // By source; of one source the transition stays before its alternatives.
                std::stable_sort(part.mTransitions.begin(), part.mTransitions.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                // Without preconditions mAllowed stays empty, which MayRun reads as no
                // restriction. Otherwise it has one flag per state of the group.
                if (!pManager->Preconditions().empty()) {
                    part.mAllowed.assign(mStates[part.mGroup].size(), false);
                    for (const Kelmar::VState* pState : pManager->Preconditions()) {
                        part.mAllowed[index.at(pState)] = true;
                    }
                }
                move.mGroups.push_back(std::move(part));
            }
            // A service with no part in these groups could not change a combination, yet would
            // count as an evaluation for each one.
            if (!move.mGroups.empty()) {
                mMoves.push_back(std::move(move));
            }
        }
    }
    for (const auto& states : mStates) {
        // The flags get their size once here; Explore only resets them.
        mReached.emplace_back(states.size(), false);
    }
}

std::optional<std::uint32_t> VStateSpace::IndexOf(std::size_t group, const Kelmar::VState& state) const {
    const auto found = mIndex[group].find(&state);
    if (found == mIndex[group].end()) {
        return std::nullopt;
    }
    return found->second;
}

bool VStateSpace::MayRun(const VMove& move, std::uint32_t combination) const {
    if (!move.mActivated) {
        return false;
    }
    // All groups must agree. With states 0 to 2 and a precondition on state 1, mAllowed is {false,
    // true, false}, and a combination with that group in state 2 refuses the move.
    for (const VGroupMove& part : move.mGroups) {
        if (!part.mAllowed.empty() && !part.mAllowed[StateOf(combination, part.mGroup)]) {
            return false;
        }
    }
    return true;
}

bool VStateSpace::Reached(std::size_t group, std::uint32_t state) const {
    return mReached[group][state];
}

std::optional<std::size_t> VStateSpace::FirstEdgeInto(std::uint32_t combination) const {
    if (mFirstEdge[combination] == kNone) {
        return std::nullopt;
    }
    return mFirstEdge[combination];
}

// Returns the number of the combination, storing it if it is new. `parentEdge` is used only for a
// new one, so the first edge is never replaced by a later one. `pStates` must not point into
// mCombinations, since that vector grows from it.
std::uint32_t VStateSpace::Intern(const std::uint32_t* pStates, std::uint32_t parentEdge, bool& added) {
    // The key is the raw bytes of the row, 12 for three groups. The length is given explicitly
    // because small indexes contain zero bytes.
    std::string key(reinterpret_cast<const char*>(pStates), Width() * sizeof(std::uint32_t));
    // mFirstEdge has one entry per combination, so its size is the next free number.
    const auto [found, inserted] = mByKey.emplace(std::move(key), static_cast<std::uint32_t>(mFirstEdge.size()));
    added = inserted;
    if (inserted) {
        mCombinations.insert(mCombinations.end(), pStates, pStates + Width());
        mFirstEdge.push_back(parentEdge);
        for (std::size_t g = 0; g < Width(); ++g) {
            mReached[g][pStates[g]] = true;
        }
    }
    return found->second;
}

bool VStateSpace::Explore(const VLimits& limits, bool alternatives, std::vector<std::uint32_t> start) {
    // Drops the results of an earlier walk, so one space can be explored again with other limits
    // or another start.
    mCombinations.clear();
    mByKey.clear();
    mFirstEdge.clear();
    mEdges.clear();
    for (auto& reached : mReached) {
        std::fill(reached.begin(), reached.end(), false);
    }
    for (const auto& states : mStates) {
        if (states.empty()) {
            // Returns before the start is stored, so CombinationCount() is 0 although the result
            // is true; callers have to check for that.
            return true;  // a group without states leaves nothing to walk
        }
    }
    if (start.empty()) {
        start.assign(Width(), 0);
    }
    bool added = false;
    Intern(start.data(), kNone, added);
    std::size_t evaluations = 0;
    std::vector<std::uint32_t> next(Width());
    // Per group of a move: which of its targets the current successor takes.
    std::vector<std::size_t> choice;
    // The combinations an edge from the current one already leads to.
    std::unordered_set<std::uint32_t> led;
    // CombinationCount() grows while the loop runs: new combinations join at the end and are
    // visited in turn, which gives the order by fewest steps. Rows are read by number through
    // StateOf, as growth can move mCombinations in memory.
    for (std::uint32_t at = 0; at < CombinationCount(); ++at) {
        led.clear();
        // Counts every move for each combination, including those MayRun then refuses. With 400
        // moves and a limit of 20000000, 50000 combinations are expanded and the next one ends the
        // walk.
        evaluations += mMoves.size();
        if (evaluations > limits.mEvaluations) {
            return false;
        }
        for (std::uint32_t m = 0; m < mMoves.size(); ++m) {
            const VMove& move = mMoves[m];
            if (!MayRun(move, at)) {
                continue;
            }
            // Every choice among the targets of the groups it moves.
            choice.assign(move.mGroups.size(), 0);
            while (true) {
                bool alternative = false;
                for (std::size_t g = 0; g < Width(); ++g) {
                    next[g] = StateOf(at, g);
                }
                for (std::size_t p = 0; p < move.mGroups.size(); ++p) {
                    const VGroupMove& part = move.mGroups[p];
                    // The source is read from `at`, not from `next`, so all groups of the service
                    // move at once from the old combination. A group without a transition from its
                    // state keeps that state.
                    const std::span<const VGroupMove::VTransition> targets = part.From(StateOf(at, part.mGroup));
                    if (!targets.empty()) {
                        next[part.mGroup] = targets[choice[p]].second;
                        alternative = alternative || choice[p] > 0;
                    }
                }
                // Passes the index the next edge will get. This holds because a newly stored
                // combination differs from `at` and is not yet in `led`, so the edge is always
                // pushed just below.
                const std::uint32_t to = Intern(next.data(), static_cast<std::uint32_t>(mEdges.size()), added);
                // Steps that change nothing get no edge, and of several moves leading from `at` to
                // the same combination only the first is recorded.
                if (to != at && led.insert(to).second) {
                    mEdges.push_back(VEdge{at, to, m, alternative});
                }
                // Checked after storing, so a stopped walk holds one combination more than the
                // limit, with its edge already in place.
                if (CombinationCount() > limits.mCombinations) {
                    return false;
                }
                // The next choice, as an odometer over the groups.
                std::size_t p = 0;
                // With 2 and 3 targets the choices run (0,0), (1,0), (0,1), (1,1), (0,2), (1,2). A
                // group at its last target goes back to 0 and carries to the next; a carry past
                // the last group ends the move. Without alternatives each count is 1, so there is
                // a single round.
                for (; p < move.mGroups.size(); ++p) {
                    const VGroupMove& part = move.mGroups[p];
                    const std::size_t count =
                        alternatives ? part.From(StateOf(at, part.mGroup)).size() : std::size_t{1};
                    if (choice[p] + 1 < count) {
                        ++choice[p];
                        break;
                    }
                    choice[p] = 0;
                }
                if (p == move.mGroups.size()) {
                    break;
                }
            }
        }
    }
    return true;
}

// Merges groups with a union-find over their positions in `groups`. If one service has a
// precondition on A and a transition in B, and nothing constrained touches C, the result is {A, B}
// and {C}. Services of instances that are not activated tie groups together too.
std::vector<std::vector<const Kelmar::VStateGroup*>> DependentSets(
    const Kelmar::VVariant& variant, const std::vector<const Kelmar::VStateGroup*>& groups) {
    std::unordered_map<const Kelmar::VStateGroup*, std::size_t> index;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        index.emplace(groups[g], g);
    }
    std::vector<std::size_t> parent(groups.size());
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    // Finds the representative of a set, shortening the chain on the way so that later lookups
    // stay quick.
    const auto root = [&](std::size_t g) {
        while (parent[g] != g) {
            parent[g] = parent[parent[g]];
            g = parent[g];
        }
        return g;
    };
    for (Kelmar::VDiagInstance* pInstance : variant.DiagInstances()) {
        for (const auto& pService : pInstance->Services()) {
            bool constrained = false;
            std::vector<std::size_t> touched;
            for (const auto& pManager : pService->Transitions().Managers()) {
                const auto found = index.find(&pManager->StateGroup());
                if (found == index.end()) {
                    continue;
                }
                constrained = constrained || !pManager->Preconditions().empty();
                if (!pManager->Preconditions().empty() || !pManager->TransitionList().empty() ||
                    !pManager->AlternativeTransitions().empty()) {
                    touched.push_back(found->second);
                }
            }
            // A service without preconditions in these groups runs whatever their states are, so
            // its transitions do not make one group depend on another.
            if (!constrained) {
                continue;
            }
            for (std::size_t i = 1; i < touched.size(); ++i) {
                parent[root(touched[i])] = root(touched[0]);
            }
        }
    }
    std::vector<std::vector<const Kelmar::VStateGroup*>> sets;
    // groups.size() means that a root has no set yet, as there can never be that many sets before
    // the last group is placed. Sets are created when their first group comes up, so both the sets
    // and their members follow the order of `groups`.
    std::vector<std::size_t> setOfRoot(groups.size(), groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::size_t r = root(g);
        if (setOfRoot[r] == groups.size()) {
            setOfRoot[r] = sets.size();
            sets.emplace_back();
        }
        sets[setOfRoot[r]].push_back(groups[g]);
    }
    return sets;
}

}  // namespace NStateSpace
