#include "tools/cli/review/CheckRules.h"

#include <algorithm>
#include <deque>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "model/StateNameClashes.h"
#include "platform/Unicode.h"
#include "tools/cli/common/PrintableText.h"

namespace NCheckRules {
namespace {

using Kelmar::VSourceLocation;
using Kelmar::VState;
using Kelmar::VStateGroup;
using Kelmar::VStateManager;

const std::vector<VRuleInfo> kRules = {
    {"odx-short-name", VSeverity::Warning,
     "A SHORT-NAME of a state, chart, service or request holds other characters than A-Z, a-z, 0-9 and _"},
    {"odx-overlapping-constants", VSeverity::Error, "Two constant parameters of a request set the same bit"},
    {"odx-missing-start-state", VSeverity::Error, "A state chart with states has no START-STATE-SNREF"},
    {"unreachable-state", VSeverity::Error, "No path of transitions leads from the group's first state to this state"},
    {"trap-state", VSeverity::Warning, "No path of transitions leads from this state back to the group's first state"},
    {"transition-outside-preconditions", VSeverity::Error,
     "A service changes the state from a state in which its own preconditions do not let it run"},
    {"service-never-runs", VSeverity::Warning,
     "A service's preconditions let it run only in states no transition reaches"},
    {"preconditions-name-every-state", VSeverity::Note,
     "A service's preconditions name every state of the group, so they limit nothing"},
    {"shared-state-name", VSeverity::Warning, "States of one group share a name in a language of the document"},
    {"group-without-transitions", VSeverity::Note, "A variant has no transition in a state group that has states"},
};

std::string Utf8(std::wstring_view text) {
    return NPrintableText::Utf8(text);
}

std::string Quoted(std::wstring_view text) {
    return "\"" + Utf8(text) + "\"";
}

VSeverity SeverityOf(const std::string& rule) {
    for (const VRuleInfo& info : kRules) {
        if (rule == info.pId) {
            return info.severity;
        }
    }
    return VSeverity::Warning;
}

// The location the loader kept for a key, or none.
VSourceLocation Where(const Kelmar::VSourceMap* pSources, const void* pObject, const void* pPart = nullptr) {
    if (pSources != nullptr) {
        if (const VSourceLocation* pLocation = pSources->Find(pObject, pPart)) {
            return *pLocation;
        }
    }
    return {};
}

// The names of states in a list, quoted and separated by commas.
std::string StateList(const std::vector<VState*>& states) {
    std::string text;
    for (const VState* pState : states) {
        text += (text.empty() ? "" : ", ") + Quoted(pState->Id());
    }
    return text;
}

struct VGroupService {
    Kelmar::VService* pService;
    bool activated;
    const VStateManager* pManager;  // null: the service has nothing in the group
};

class VChecker {
public:
    VChecker(const Kelmar::VEcuDoc& doc, std::vector<VFinding>& findings)
        : mpSources(doc.Sources()), mFindings(findings) {}

    void Add(const std::string& rule, std::string message, const std::string& variant, const std::string& group,
             std::vector<std::string> states, std::vector<std::string> services, VSourceLocation location) {
        mFindings.push_back(VFinding{rule, SeverityOf(rule), std::move(message), variant, group, std::move(states),
                                     std::move(services), std::move(location)});
    }

    // The SHORT-NAMEs of what ODX turns into groups, states, services and
    // requests are their ids; each element is reported once, though several
    // variants see it.
    void CheckShortNames(const std::vector<const VStateGroup*>& groups,
                         const std::vector<const Kelmar::VVariant*>& variants) {
        if (mpSources == nullptr || mpSources->Format() != Kelmar::VSourceMap::VFormat::Odx) {
            return;
        }
        std::set<std::pair<std::string, std::string>> reported;
        const auto check = [&](std::wstring_view name, const std::string& what, const std::string& group,
                               std::vector<std::string> states, std::vector<std::string> services,
                               VSourceLocation location) {
            const bool valid = !name.empty() && std::all_of(name.begin(), name.end(), [](wchar_t c) {
                return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_';
            });
            if (valid || !reported.emplace(location.mFile + ":" + location.mPath, what).second) {
                return;
            }
            Add("odx-short-name",
                "SHORT-NAME " + Quoted(name) + " of " + what + " holds other characters than A-Z, a-z, 0-9 and _", "",
                group, std::move(states), std::move(services), std::move(location));
        };
        for (const VStateGroup* pGroup : groups) {
            const std::string group = Utf8(pGroup->Id());
            check(pGroup->Id(), "a state chart", group, {}, {}, Where(mpSources, pGroup));
            for (auto it = pGroup->States().Begin(); it != pGroup->States().End(); ++it) {
                check(it->Id(), "a state of chart " + Quoted(pGroup->Id()), group, {Utf8(it->Id())}, {},
                      Where(mpSources, it.operator->()));
            }
        }
        for (const Kelmar::VVariant* pVariant : variants) {
            for (Kelmar::VDiagInstance* pInstance : pVariant->DiagInstances()) {
                for (const auto& pService : pInstance->Services()) {
                    const std::string key = Utf8(pService->GetNamePaths());
                    check(pInstance->Id(), "a service", "", {}, {key}, Where(mpSources, pService.get()));
                    check(pService->Id(), "a request", "", {}, {key},
                          Where(mpSources, pService.get(), &pService->DiagClassServiceTemplate().ProtocolService()));
                }
            }
        }
    }

    void CheckFormatFindings(const std::vector<const VStateGroup*>& groups) {
        if (mpSources == nullptr) {
            return;
        }
        for (const Kelmar::VFormatFinding& finding : mpSources->Findings()) {
            std::string group;
            if (finding.pStateGroup != nullptr) {
                const auto* pGroup = static_cast<const VStateGroup*>(finding.pStateGroup);
                if (std::find(groups.begin(), groups.end(), pGroup) == groups.end()) {
                    continue;
                }
                group = Utf8(pGroup->Id());
            }
            mFindings.push_back(VFinding{finding.mRule,
                                         finding.mError ? VSeverity::Error : VSeverity::Warning,
                                         NPrintableText::Utf8(NPlatform::WideFromUtf8(finding.mMessage)),
                                         "",
                                         group,
                                         {},
                                         {},
                                         finding.mLocation});
        }
    }

    // Names belong to the document, not a variant: each clash once.
    void CheckSharedNames(const Kelmar::VEcuDoc& doc, const std::vector<const VStateGroup*>& groups) {
        for (const VStateGroup* pGroup : groups) {
            for (const Kelmar::VStateNameClash& clash : Kelmar::FindStateNameClashes(*pGroup, doc.Languages())) {
                std::vector<std::string> ids;
                std::string listed;
                for (const VState* pState : clash.mStates) {
                    ids.push_back(Utf8(pState->Id()));
                    listed += (listed.empty() ? "" : ", ") + Quoted(pState->Id());
                }
                Add("shared-state-name",
                    "states " + listed + " of group " + Quoted(pGroup->Id()) + " share the name " +
                        Quoted(clash.mName) + " in language " + std::to_string(clash.mLanguageId),
                    "", Utf8(pGroup->Id()), std::move(ids), {}, Where(mpSources, clash.mStates.back()));
            }
        }
    }

    void CheckGroup(const Kelmar::VVariant& variant, const VStateGroup& group) {
        const Kelmar::VStateCollection& collection = group.States();
        if (collection.Size() == 0) {
            return;
        }
        std::vector<VState*> states;
        for (auto it = collection.Begin(); it != collection.End(); ++it) {
            states.push_back(it.operator->());
        }
        VState* pFirst = states.front();
        const std::string variantId = Utf8(variant.Id());
        const std::string groupId = Utf8(group.Id());

        std::vector<VGroupService> services;
        for (Kelmar::VDiagInstance* pInstance : variant.DiagInstances()) {
            for (const auto& pService : pInstance->Services()) {
                const VStateManager* pManager = nullptr;
                for (const auto& pCandidate : pService->Transitions().Managers()) {
                    if (&pCandidate->StateGroup() == &group) {
                        pManager = pCandidate.get();
                    }
                }
                services.push_back(VGroupService{pService.get(), pInstance->IsActivated(), pManager});
            }
        }

        // The transitions drawn: those of activated instances' services.
        std::unordered_map<const VState*, std::vector<const VState*>> forward;
        std::unordered_map<const VState*, std::vector<const VState*>> backward;
        std::size_t transitions = 0;
        for (const VGroupService& service : services) {
            if (!service.activated || service.pManager == nullptr) {
                continue;
            }
            for (const auto& [pFrom, pTo] : service.pManager->TransitionList()) {
                forward[pFrom].push_back(pTo);
                backward[pTo].push_back(pFrom);
                ++transitions;
            }
        }
        const std::unordered_set<const VState*> reachable = Closure(pFirst, forward);
        if (transitions == 0) {
            if (states.size() > 1) {
                Add("group-without-transitions",
                    "variant " + Quoted(variant.Id()) + " has no transition in state group " + Quoted(group.Id()) +
                        ": none of its activated services changes that group's state",
                    variantId, groupId, {}, {}, Where(mpSources, &variant));
            }
        } else {
            for (VState* pState : states) {
                if (reachable.count(pState) == 0) {
                    Add("unreachable-state",
                        "state " + Quoted(pState->Id()) + " of group " + Quoted(group.Id()) +
                            " is reached by no path of transitions from the first state " + Quoted(pFirst->Id()) +
                            " in variant " + Quoted(variant.Id()),
                        variantId, groupId, {Utf8(pState->Id())}, {}, Where(mpSources, pState));
                }
            }
            const std::unordered_set<const VState*> returning = Closure(pFirst, backward);
            for (VState* pState : states) {
                if (reachable.count(pState) != 0 && returning.count(pState) == 0) {
                    Add("trap-state",
                        "no path of transitions leads from state " + Quoted(pState->Id()) +
                            " back to the first state " + Quoted(pFirst->Id()) + " of group " + Quoted(group.Id()) +
                            " in variant " + Quoted(variant.Id()),
                        variantId, groupId, {Utf8(pState->Id()), Utf8(pFirst->Id())}, {}, Where(mpSources, pState));
                }
            }
        }

        for (const VGroupService& service : services) {
            if (service.pManager != nullptr) {
                CheckPreconditions(service, states, reachable, variant, group);
            }
        }
    }

private:
    // The states a walk along `edges` reaches from `pStart`, itself included.
    static std::unordered_set<const VState*> Closure(
        const VState* pStart, const std::unordered_map<const VState*, std::vector<const VState*>>& edges) {
        std::unordered_set<const VState*> seen{pStart};
        std::deque<const VState*> open{pStart};
        while (!open.empty()) {
            const VState* pState = open.front();
            open.pop_front();
            const auto found = edges.find(pState);
            if (found == edges.end()) {
                continue;
            }
            for (const VState* pNext : found->second) {
                if (seen.insert(pNext).second) {
                    open.push_back(pNext);
                }
            }
        }
        return seen;
    }

    void CheckPreconditions(const VGroupService& service, const std::vector<VState*>& states,
                            const std::unordered_set<const VState*>& reachable, const Kelmar::VVariant& variant,
                            const VStateGroup& group) {
        const VStateManager& manager = *service.pManager;
        const std::vector<VState*>& preconditions = manager.Preconditions();
        if (preconditions.empty()) {
            return;
        }
        const std::string variantId = Utf8(variant.Id());
        const std::string groupId = Utf8(group.Id());
        const std::string key = Utf8(service.pService->GetNamePaths());
        for (const auto& [pFrom, pTo] : manager.TransitionList()) {
            if (!manager.MayBeExecuted(*pFrom)) {
                Add("transition-outside-preconditions",
                    "service \"" + key + "\" changes group " + Quoted(group.Id()) + " from state " +
                        Quoted(pFrom->Id()) + " to " + Quoted(pTo->Id()) +
                        ", but its preconditions let it run only in " + StateList(preconditions),
                    variantId, groupId, {Utf8(pFrom->Id()), Utf8(pTo->Id())}, {key}, Where(mpSources, &manager, pFrom));
            }
        }
        const VSourceLocation first = Where(mpSources, &manager, preconditions.front());
        const bool everyState =
            std::all_of(states.begin(), states.end(), [&](VState* pState) { return manager.MayBeExecuted(*pState); });
        std::vector<std::string> named;
        for (const VState* pState : preconditions) {
            named.push_back(Utf8(pState->Id()));
        }
        if (everyState) {
            Add("preconditions-name-every-state",
                "the preconditions of service \"" + key + "\" on group " + Quoted(group.Id()) +
                    " name every state, so they limit nothing",
                variantId, groupId, std::move(named), {key}, first);
        } else if (std::none_of(preconditions.begin(), preconditions.end(),
                                [&](const VState* pState) { return reachable.count(pState) != 0; })) {
            Add("service-never-runs",
                "service \"" + key + "\" may run only in " + StateList(preconditions) + " of group " +
                    Quoted(group.Id()) + ", which no path of transitions reaches in variant " + Quoted(variant.Id()),
                variantId, groupId, std::move(named), {key}, first);
        }
    }

    const Kelmar::VSourceMap* mpSources;
    std::vector<VFinding>& mFindings;
};

}  // namespace

const std::vector<VRuleInfo>& Rules() {
    return kRules;
}

std::vector<VFinding> Check(const Kelmar::VEcuDoc& doc, const Kelmar::VVariant* pVariant,
                            const Kelmar::VStateGroup* pStateGroup) {
    std::vector<const VStateGroup*> groups;
    for (const auto& pGroup : doc.StateGroups()) {
        if (pStateGroup == nullptr || pGroup.get() == pStateGroup) {
            groups.push_back(pGroup.get());
        }
    }
    std::vector<const Kelmar::VVariant*> variants;
    for (const auto& pCandidate : doc.Variants()) {
        if (pVariant == nullptr || pCandidate.get() == pVariant) {
            variants.push_back(pCandidate.get());
        }
    }
    std::vector<VFinding> findings;
    VChecker checker(doc, findings);
    checker.CheckFormatFindings(groups);
    checker.CheckShortNames(groups, variants);
    checker.CheckSharedNames(doc, groups);
    for (const Kelmar::VVariant* pCandidate : variants) {
        for (const VStateGroup* pGroup : groups) {
            checker.CheckGroup(*pCandidate, *pGroup);
        }
    }
    return findings;
}

}  // namespace NCheckRules
