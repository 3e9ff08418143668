// States of one group that would be told apart by name only and cannot be:
// two or more states with the same display name in one language.
#pragma once

#include <string>
#include <vector>

#include "model/Kelmar.h"

namespace Kelmar {

struct VStateNameClash {
    unsigned int mLanguageId;
    std::wstring mName;
    std::vector<const VState*> mStates;  // in group order, two or more
};

// Every name that two or more states of the group share in one of the
// document's languages (each language's texts as GetName(language) gives
// them), ordered by language id, then by the first state's position. A set
// without languages stands for its default, language 0.
KELMAR_API std::vector<VStateNameClash> FindStateNameClashes(const VStateGroup& group, const VLanguageSet& languages);

}  // namespace Kelmar
