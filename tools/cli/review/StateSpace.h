// The combinations of states a variant can be in: one state per state group,
// starting from each group's first state, moved on by the services that may
// run there (every group's preconditions hold and their instance is
// activated). Groups whose services never make one depend on another are
// explored apart, so that independent groups do not multiply; within a set of
// groups that depend on one another the walk is bounded by a number of
// combinations and of service evaluations, beyond which it stops and says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/Kelmar.h"

namespace NStateSpace {

// Where the walk stops; a walk that would pass either gives up.
struct VLimits {
    std::size_t mCombinations = 100000;
    std::size_t mEvaluations = 20000000;  // services tried, summed over the combinations
};

// What one service does in one group of a space: its transitions as
// (source, target) state indexes ordered by source, of one source the
// transition first and then its alternatives; and in which states it may run
// (empty: in every state).
struct VGroupMove {
    using VTransition = std::pair<std::uint32_t, std::uint32_t>;

    std::size_t mGroup = 0;  // index in the space's groups
    std::vector<VTransition> mTransitions;
    std::vector<bool> mAllowed;

    // The transitions from a state.
    std::span<const VTransition> From(std::uint32_t state) const;
};

struct VMove {
    Kelmar::VService* pService = nullptr;
    bool mActivated = true;
    std::vector<VGroupMove> mGroups;  // only the groups the service has anything in
};

// One step of the walk: from a combination, by a service, to a combination.
struct VEdge {
    std::uint32_t mFrom;
    std::uint32_t mTo;
    std::uint32_t mMove;
    bool mAlternative;  // the step takes an alternative transition
};

class VStateSpace {
public:
    // The product of `groups` for the variant's services; nothing is walked
    // before Explore.
    VStateSpace(const Kelmar::VVariant& variant, std::vector<const Kelmar::VStateGroup*> groups);

    // Walks from `start` (state indexes by group; empty: every group's first
    // state); false when a limit stopped the walk, which leaves the space
    // partly walked. With `alternatives` false, only the first transition of
    // each service from a state is taken.
    bool Explore(const VLimits& limits, bool alternatives = true, std::vector<std::uint32_t> start = {});

    const std::vector<const Kelmar::VStateGroup*>& Groups() const { return mGroups; }
    const std::vector<Kelmar::VState*>& States(std::size_t group) const { return mStates[group]; }
    std::optional<std::uint32_t> IndexOf(std::size_t group, const Kelmar::VState& state) const;
    const std::vector<VMove>& Moves() const { return mMoves; }
    // True when some service has an alternative transition in the space.
    bool HasAlternatives() const { return mHasAlternatives; }

    std::size_t CombinationCount() const { return mCombinations.size() / Width(); }
    // The combination's state index in a group.
    std::uint32_t StateOf(std::uint32_t combination, std::size_t group) const {
        return mCombinations[combination * Width() + group];
    }
    // The combinations in the order the walk met them: by fewest steps from
    // the start. The edges in the order they were found; the first edge into
    // a combination is the last step of a shortest way there.
    const std::vector<VEdge>& Edges() const { return mEdges; }
    // The edge by which the walk first met the combination; none for the start.
    std::optional<std::size_t> FirstEdgeInto(std::uint32_t combination) const;

    // True when the move may run in the combination.
    bool MayRun(const VMove& move, std::uint32_t combination) const;

    // True when some walked combination has `state` in `group`.
    bool Reached(std::size_t group, std::uint32_t state) const;

private:
    std::size_t Width() const { return mGroups.size(); }
    std::uint32_t Intern(const std::uint32_t* pStates, std::uint32_t parentEdge, bool& added);

    std::vector<const Kelmar::VStateGroup*> mGroups;
    std::vector<std::vector<Kelmar::VState*>> mStates;
    std::vector<std::unordered_map<const Kelmar::VState*, std::uint32_t>> mIndex;
    std::vector<VMove> mMoves;
    std::vector<std::uint32_t> mCombinations;  // Width() state indexes each
    std::unordered_map<std::string, std::uint32_t> mByKey;
    std::vector<std::uint32_t> mFirstEdge;  // per combination; UINT32_MAX for the start
    std::vector<VEdge> mEdges;
    std::vector<std::vector<bool>> mReached;  // by group, by state
    bool mHasAlternatives = false;
};

// The groups of the variant's services partitioned into sets that depend on
// one another: a service with preconditions ties together every group it has
// preconditions or transitions in. Each set in the document's order.
std::vector<std::vector<const Kelmar::VStateGroup*>> DependentSets(
    const Kelmar::VVariant& variant, const std::vector<const Kelmar::VStateGroup*>& groups);

}  // namespace NStateSpace
