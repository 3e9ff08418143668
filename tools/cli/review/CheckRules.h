// What lumivar check finds in a loaded description: per variant and state
// group, states no path reaches or leaves back, transitions that contradict
// their own service's preconditions, preconditions that let a service run
// nowhere or that limit nothing, states that share a name, groups a variant
// leaves without transitions; for ODX files also the format's own rules on
// what is drawn.
#pragma once

#include <string>
#include <vector>

#include "model/Kelmar.h"

enum class VSeverity { Error, Warning, Note };

struct VFinding {
    std::string mRule;  // stable identifier, such as "unreachable-state"
    VSeverity mSeverity = VSeverity::Warning;
    std::string mMessage;                // UTF-8, one line
    std::string mVariant;                // its id; empty when it concerns no one variant
    std::string mStateGroup;             // its id; empty when it concerns no group
    std::vector<std::string> mStates;    // ids, in the group's order
    std::vector<std::string> mServices;  // keys
    Kelmar::VSourceLocation mLocation;   // mFile empty: none known
    // JSON: the line on which the pointer's value begins; 0 when not known.
    std::size_t mPointerLine = 0;
};

struct VRuleInfo {
    const char* pId;
    VSeverity severity;
    const char* pSummary;
};

namespace NCheckRules {

// Every rule, with its severity and what it finds.
const std::vector<VRuleInfo>& Rules();

// The findings for the chosen variants and state groups (null: every one),
// in document order. The document must have been loaded with its source
// locations for findings to carry them.
std::vector<VFinding> Check(const Kelmar::VEcuDoc& doc, const Kelmar::VVariant* pVariant,
                            const Kelmar::VStateGroup* pStateGroup);

}  // namespace NCheckRules
