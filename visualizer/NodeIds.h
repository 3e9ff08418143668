// The node IDs the component draws the states of a group under. The walk
// writes them, the hit test and the lumivar server read the layout tool's
// output by them, so the rule lives here once. Header-only, as
// visualizer/CommandText.h is: the lumivar programs link the component's
// shared library, which exports the visualizer interface alone, and the rule
// needs nothing of the model beyond the operations the component already
// asks of it (a host's own model offers no more).
//
// A state's ID is its name in the drawn language, unless an earlier state of
// the group has that name; then it is the name followed by " (N)", N counting
// from 2 and passing over every text that is some state's name or another
// such ID. Only IDs that differ from their state's name are kept, so a group
// without shared names costs no more than reading its names once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/Kelmar.h"

namespace NNodeIds {

class VNodeIds {
public:
    // The IDs of `group`'s states in `languageId`, made anew: names may have
    // changed since the last call.
    void Make(const Kelmar::VStateGroup& group, unsigned int languageId) {
        mpGroup = &group;
        mLanguageId = languageId;
        mRenamed.clear();
        mStatesByRenamed.clear();
        // The names go into one text first, so that the views of them stay
        // valid whatever buffer the model hands each one out in.
        const Kelmar::VStateCollection& states = group.States();
        std::vector<std::pair<std::size_t, std::size_t>> spans;
        spans.reserve(states.Size());
        mNameText.clear();
        for (auto it = states.Begin(); it != states.End(); ++it) {
            const std::wstring_view name = (*it)->GetName(languageId);
            spans.emplace_back(mNameText.size(), name.size());
            mNameText += name;
        }
        std::unordered_set<std::wstring_view> names;
        names.reserve(spans.size());
        std::vector<std::pair<Kelmar::VState*, std::wstring_view>> later;
        std::size_t position = 0;
        for (auto it = states.Begin(); it != states.End(); ++it, ++position) {
            const std::wstring_view name =
                std::wstring_view(mNameText).substr(spans[position].first, spans[position].second);
            if (!names.insert(name).second) {
                later.emplace_back(&**it, name);
            }
        }
        // Where the counting of each shared name goes on.
        std::unordered_map<std::wstring_view, unsigned int> nextNumber;
        for (const auto& [pState, name] : later) {
            unsigned int& number = nextNumber.try_emplace(name, 2u).first->second;
            std::wstring id;
            do {
                id.assign(name);
                id += L" (";
                id += std::to_wstring(number++);
                id += L')';
            } while (names.count(id) != 0 || mStatesByRenamed.count(id) != 0);
            mStatesByRenamed.emplace(id, pState);
            mRenamed.emplace(pState, std::move(id));
        }
    }

    // Whether the IDs were made last for this group in this language.
    bool AreFor(const Kelmar::VStateGroup& group, unsigned int languageId) const {
        return mpGroup == &group && mLanguageId == languageId;
    }

    // The state's ID where it is not its name; null where it is.
    const std::wstring* Renamed(const Kelmar::VState& state) const {
        if (mRenamed.empty()) {
            return nullptr;
        }
        const auto found = mRenamed.find(&state);
        return found != mRenamed.end() ? &found->second : nullptr;
    }

    // The state's ID.
    std::wstring Of(const Kelmar::VState& state) const {
        if (const std::wstring* pRenamed = Renamed(state)) {
            return *pRenamed;
        }
        return state.GetName(mLanguageId);
    }

    // The state drawn under `id` where that is not the state's name; null
    // for any other ID.
    Kelmar::VState* RenamedState(std::wstring_view id) const {
        if (mStatesByRenamed.empty()) {
            return nullptr;
        }
        const auto found = mStatesByRenamed.find(std::wstring(id));
        return found != mStatesByRenamed.end() ? found->second : nullptr;
    }

    // The state of the group drawn under `id`; null when none is.
    Kelmar::VState* StateOf(std::wstring_view id) const {
        if (mpGroup == nullptr) {
            return nullptr;
        }
        if (Kelmar::VState* pRenamed = RenamedState(id)) {
            return pRenamed;
        }
        // The first state of a name is drawn under it, and no other ID
        // equals a state's name.
        return FirstStateNamed(*mpGroup, mLanguageId, id);
    }

    // The first state of `group` named `name` in `languageId`; null when
    // none is.
    static Kelmar::VState* FirstStateNamed(const Kelmar::VStateGroup& group, unsigned int languageId,
                                           std::wstring_view name) {
        const Kelmar::VStateCollection& states = group.States();
        for (auto it = states.Begin(); it != states.End(); ++it) {
            if (name == (*it)->GetName(languageId)) {
                return &**it;
            }
        }
        return nullptr;
    }

private:
    const Kelmar::VStateGroup* mpGroup = nullptr;
    unsigned int mLanguageId = 0;
    std::unordered_map<const Kelmar::VState*, std::wstring> mRenamed;
    std::unordered_map<std::wstring, Kelmar::VState*> mStatesByRenamed;
    // The group's names one after another, while the IDs are made.
    std::wstring mNameText;
};

}  // namespace NNodeIds
