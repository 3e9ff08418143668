// State groups, their states, and what a service does within a group.
#include "model/Kelmar.h"
#include "model/Reserve.h"
#include "model/Utf16.h"

namespace Kelmar {

VState::VState(const VEcuDoc& doc, VStateGroup& group, std::wstring id, VName name)
    : VNamedElement(doc, std::move(id), std::move(name)), mGroup(group) {}

VState* VStateCollection::Find(std::wstring_view id) const {
    return mById.Find(id);
}

VStateGroup::VStateGroup(const VEcuDoc& doc, std::wstring id, VName name)
    : VNamedElement(doc, std::move(id), std::move(name)) {}

VState* VStateGroup::AddState(std::wstring id, VName name) {
    // Made first, so that one look-up both checks and indexes the id; a
    // taken id costs the state made in vain.
    std::vector<VState*>& states = mStates.mStates;
    // Done before the state is indexed, so the push_back at the end cannot throw and leave an
    // indexed state missing from the list.
    ReserveOneMore(states);
    VState& state = mStates.mStorage.Emplace(Doc(), *this, std::move(id), std::move(name));
    bool fresh = false;
    try {
        fresh = mStates.mById.Insert(state);
    } catch (...) {
        // The new state is the last in the storage, so removing the last one undoes exactly this
        // call, here and for a taken id.
        mStates.mStorage.PopBack();
        throw;
    }
    if (!fresh) {
        mStates.mStorage.PopBack();
        return nullptr;
    }
    states.push_back(&state);
    return &state;
}

void VStateGroup::ReserveStates(std::size_t count) {
    std::vector<VState*>& states = mStates.mStates;
    states.reserve(count);
    mStates.mById.Reserve(count);
    // The list and the index take the total, the storage only the states still to come: 10 wanted
    // with 4 present asks for 6. The test also keeps the unsigned subtraction from wrapping.
    if (count > states.size()) {
        mStates.mStorage.Reserve(count - states.size());
    }
}

bool VStateManager::MayBeExecuted(VState& state) const {
    // No preconditions means no restriction, so every state passes.
    if (mPreconditions.empty()) {
        return true;
    }
    // An empty set means the list is still short enough to scan; once filled, the set holds every
    // listed state and answers alone.
    if (mPreconditionSet.empty()) {
        for (const VState* pState : mPreconditions) {
            if (pState == &state) {
                return true;
            }
        }
        return false;
    }
    return mPreconditionSet.count(&state) != 0;
}

// Yields null when the state has no transition. The index stores positions in mTransitions rather
// than pointers, so it survives growth of the vector.
VState* VStateManager::GetExecutiveTransition(VState& state) const {
    if (mTransitionIndex.empty()) {
        for (const auto& [pFrom, pTo] : mTransitions) {
            if (pFrom == &state) {
                return pTo;
            }
        }
        return nullptr;
    }
    const auto found = mTransitionIndex.find(&state);
    return found == mTransitionIndex.end() ? nullptr : mTransitions[found->second].second;
}

// A source state has at most one target: adding it again replaces the target and keeps its
// position, so the index needs no change.
void VStateManager::AddTransition(VState& from, VState& to) {
    if (mTransitionIndex.empty()) {
        for (auto& transition : mTransitions) {
            if (transition.first == &from) {
                transition.second = &to;
                return;
            }
        }
    } else if (const auto found = mTransitionIndex.find(&from); found != mTransitionIndex.end()) {
        mTransitions[found->second].second = &to;
        return;
    }
    // Must come before the index changes, or a failed append would leave an index entry for a
    // position that does not exist.
    ReserveOneMore(mTransitions);
    // Either insertion leaves the index as it was when it throws.
    if (!mTransitionIndex.empty()) {
        // The current size is the position the new transition is about to take.
        mTransitionIndex.emplace(&from, mTransitions.size());
    } else if (mTransitions.size() >= kScanLimit) {
        // Built aside and moved in when complete, because any non-empty index is taken as covering
        // all transitions.
        std::unordered_map<const VState*, std::size_t> index;
        for (std::size_t i = 0; i < mTransitions.size(); ++i) {
            index.emplace(mTransitions[i].first, i);
        }
        index.emplace(&from, mTransitions.size());
        mTransitionIndex = std::move(index);
    }
    mTransitions.emplace_back(&from, &to);
}

void VStateManager::AddAlternativeTransition(VState& from, VState& to, std::wstring reason) {
    mAlternatives.push_back(VAlternativeTransition{&from, &to, std::move(reason)});
}

void VStateManager::AddPrecondition(VState& state) {
    // The emptiness test is needed because MayBeExecuted accepts every state while the list is
    // empty; without it the first precondition would never be stored.
    if (!mPreconditions.empty() && MayBeExecuted(state)) {
        return;
    }
    ReserveOneMore(mPreconditions);
    if (!mPreconditionSet.empty()) {
        mPreconditionSet.insert(&state);
    } else if (mPreconditions.size() >= kScanLimit) {
        // The set starts with all earlier states, since look-ups stop scanning the list as soon as
        // it is non-empty.
        std::unordered_set<const VState*> set(mPreconditions.begin(), mPreconditions.end());
        set.insert(&state);
        mPreconditionSet = std::move(set);
    }
    mPreconditions.push_back(&state);
}

// Finds the group's manager by the group's address or creates it on first request. The reference
// stays valid as more managers are added, because each is held through its own pointer.
VStateManager& VTransitions::StateManager(VStateGroup& group) {
    if (mByGroup.empty()) {
        for (const auto& manager : mManagers) {
            if (&manager->StateGroup() == &group) {
                return *manager;
            }
        }
    } else if (const auto found = mByGroup.find(&group); found != mByGroup.end()) {
        return *found->second;
    }
    auto manager = std::make_unique<VStateManager>(group);
    // With room made first, the push_back cannot fail after mByGroup has taken the raw pointer.
    ReserveOneMore(mManagers);
    if (!mByGroup.empty()) {
        mByGroup.emplace(&group, manager.get());
    } else if (mManagers.size() >= kScanLimit) {
        std::unordered_map<const VStateGroup*, VStateManager*> index;
        for (const auto& known : mManagers) {
            index.emplace(&known->StateGroup(), known.get());
        }
        index.emplace(&group, manager.get());
        mByGroup = std::move(index);
    }
    mManagers.push_back(std::move(manager));
    return *mManagers.back();
}

}  // namespace Kelmar
