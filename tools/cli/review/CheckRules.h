// What lumivar check finds in a loaded description: per variant, states no
// sequence of services that may run reaches or leaves back (preconditions of
// every group honoured), transitions that contradict their own service's
// preconditions, preconditions that let a service run nowhere or that limit
// nothing, services the ECU cannot tell apart by their request, keys sent
// where no seed was requested, states that share a name, groups a variant
// leaves without transitions; for ODX files also the format's own rules on
// what is drawn. A finding that several variants share is one finding naming
// them all, unless asked per variant.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/Kelmar.h"

enum class VSeverity { Error, Warning, Note };

struct VFinding {
    std::string mRule;  // stable identifier, such as "unreachable-state"
    VSeverity mSeverity = VSeverity::Warning;
    // UTF-8, one line, without the variants it concerns (FullMessage adds them).
    std::string mMessage;
    std::vector<std::string> mVariants;  // ids; empty when it concerns no one variant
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

// Which rules report, and at which severity; a variant's findings apart.
struct VCheckConfig {
    std::set<std::string> mDisabled;
    std::map<std::string, VSeverity> mSeverities;
    bool mPerVariant = false;
};

namespace NCheckRules {

// Every rule, with its default severity and what it finds.
const std::vector<VRuleInfo>& Rules();
// The rule with that id, or null.
const VRuleInfo* FindRule(const std::string& id);
// "error", "warning", "note" as a severity; none for other text.
std::optional<VSeverity> ParseSeverity(const std::string& text);

// The findings for the chosen variants and state groups (null: every one),
// in document order. The document must have been loaded with its source
// locations for findings to carry them.
std::vector<VFinding> Check(const Kelmar::VEcuDoc& doc, const Kelmar::VVariant* pVariant,
                            const Kelmar::VStateGroup* pStateGroup, const VCheckConfig& config = {});

// The message with the variants it concerns: `... in variant "A"`, or
// `... in variants "A", "B"`.
std::string FullMessage(const VFinding& finding);

// True when the finding concerns that variant, or no one variant.
bool Concerns(const VFinding& finding, const std::string& variant);

}  // namespace NCheckRules
