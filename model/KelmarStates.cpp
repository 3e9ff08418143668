// State groups, their states, and what a service does within a group.
#include <algorithm>

#include "model/Kelmar.h"
#include "model/Utf16.h"

namespace Kelmar {

VState::VState(const VEcuDoc& doc, VStateGroup& group, std::wstring id, VName name)
    : VNamedElement(doc, std::move(id), std::move(name)), mGroup(group) {}

VState* VStateCollection::Find(const std::wstring& id) const {
    for (const auto& state : mStates) {
        if (state->Id() == id) {
            return state.get();
        }
    }
    return nullptr;
}

VStateGroup::VStateGroup(const VEcuDoc& doc, std::wstring id, VName name)
    : VNamedElement(doc, std::move(id), std::move(name)) {}

VState* VStateGroup::AddState(std::wstring id, VName name) {
    id = NUtf16::Normalize(std::move(id));
    if (mStates.Find(id)) {
        return nullptr;
    }
    mStates.mStates.push_back(std::make_unique<VState>(Doc(), *this, std::move(id), std::move(name)));
    return mStates.mStates.back().get();
}

bool VStateManager::MayBeExecuted(VState& state) const {
    return mPreconditions.empty() ||
           std::find(mPreconditions.begin(), mPreconditions.end(), &state) != mPreconditions.end();
}

VState* VStateManager::GetExecutiveTransition(VState& state) const {
    for (const auto& [pFrom, pTo] : mTransitions) {
        if (pFrom == &state) {
            return pTo;
        }
    }
    return nullptr;
}

void VStateManager::AddTransition(VState& from, VState& to) {
    for (auto& transition : mTransitions) {
        if (transition.first == &from) {
            transition.second = &to;
            return;
        }
    }
    mTransitions.emplace_back(&from, &to);
}

void VStateManager::AddPrecondition(VState& state) {
    if (std::find(mPreconditions.begin(), mPreconditions.end(), &state) == mPreconditions.end()) {
        mPreconditions.push_back(&state);
    }
}

VStateManager& VTransitions::StateManager(VStateGroup& group) {
    for (const auto& manager : mManagers) {
        if (&manager->StateGroup() == &group) {
            return *manager;
        }
    }
    mManagers.push_back(std::make_unique<VStateManager>(group));
    return *mManagers.back();
}

}  // namespace Kelmar
