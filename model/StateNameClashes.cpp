#include "model/StateNameClashes.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>

namespace Kelmar {

namespace {

std::vector<unsigned int> LanguageIds(const VLanguageSet& languages) {
    std::vector<unsigned int> ids;
    ids.reserve(languages.All().size());
    for (const auto& pLanguage : languages.All()) {
        ids.push_back(pLanguage->Id());
    }
    if (ids.empty()) {
        ids.push_back(languages.GetDefault().Id());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

std::vector<VStateNameClash> FindStateNameClashes(const VStateGroup& group, const VLanguageSet& languages) {
    constexpr std::size_t kNoClash = static_cast<std::size_t>(-1);
    struct VSeen {
        const VState* pFirst;
        std::size_t clash;  // index into the language's clashes, or kNoClash
    };

    std::vector<VStateNameClash> clashes;
    const VStateCollection& states = group.States();
    for (const unsigned int language : LanguageIds(languages)) {
        // Clashes arise in the order of their second state; each remembers
        // its first state's position for the order asked for.
        std::vector<std::pair<std::size_t, VStateNameClash>> found;
        std::unordered_map<std::wstring, std::pair<std::size_t, VSeen>> seen;
        seen.reserve(states.Size());
        std::size_t position = 0;
        for (auto it = states.Begin(); it != states.End(); ++it, ++position) {
            const VState& state = **it;
            // Copied at once: the model may hand every name out in one buffer.
            auto [pEntry, inserted] =
                seen.try_emplace(std::wstring(state.GetName(language)), position, VSeen{&state, kNoClash});
            if (inserted) {
                continue;
            }
            VSeen& entry = pEntry->second.second;
            if (entry.clash == kNoClash) {
                entry.clash = found.size();
                found.emplace_back(pEntry->second.first, VStateNameClash{language, pEntry->first, {entry.pFirst}});
            }
            found[entry.clash].second.mStates.push_back(&state);
        }
        std::sort(found.begin(), found.end(),
                  [](const auto& left, const auto& right) { return left.first < right.first; });
        for (auto& [first, clash] : found) {
            clashes.push_back(std::move(clash));
        }
    }
    return clashes;
}

}  // namespace Kelmar
