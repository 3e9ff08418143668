/*
 * Judges a description by a fixed set of rules and returns what breaks them. Check selects the
 * groups and variants, runs the checks that concern the whole document, and then has each
 * variant's state combinations walked once; reachability, preconditions and requests are all
 * judged on that walk. One VChecker serves the whole run and appends to a single list of findings,
 * applying the configured severities and leaving out disabled rules. At the end, findings that
 * differ only in their variant are merged, unless the configuration asks for one per variant.
 */
#include "tools/cli/review/CheckRules.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "model/StateNameClashes.h"
#include "platform/Unicode.h"
#include "tools/cli/common/PrintableText.h"
#include "tools/cli/common/RequestText.h"
#include "tools/cli/review/StateSpace.h"

namespace NCheckRules {
namespace {

using Kelmar::VSourceLocation;
using Kelmar::VState;
using Kelmar::VStateGroup;
using Kelmar::VStateManager;
using NStateSpace::VStateSpace;

// The ids must match the literals passed to Add: a rule missing here would get severity Warning
// and could not be named in a configuration. The order shows in the SARIF log, whose results refer
// to rules by their index.
const std::vector<VRuleInfo> kRules = {
    {"load-error", VSeverity::Error, "The file is not a description that loads"},
    {"odx-short-name", VSeverity::Warning,
     "A SHORT-NAME of a state, chart, service or request holds other characters than A-Z, a-z, 0-9 and _"},
    {"odx-overlapping-constants", VSeverity::Error, "Two constant parameters of a request set the same bit"},
    {"odx-missing-start-state", VSeverity::Error, "A state chart with states has no START-STATE-SNREF"},
    {"unreachable-state", VSeverity::Error,
     "No sequence of services that may run leads from the start states into this state"},
    {"trap-state", VSeverity::Warning, "No sequence of services that may run leads from this state back to the start"},
    {"transition-outside-preconditions", VSeverity::Error,
     "A service changes the state from a state in which its own preconditions do not let it run"},
    {"self-loop-outside-preconditions", VSeverity::Warning,
     "A service keeps the state in a state in which its own preconditions do not let it run"},
    {"service-never-runs", VSeverity::Warning,
     "A service's preconditions hold in no combination of states that services reach"},
    {"preconditions-name-every-state", VSeverity::Note,
     "A service's preconditions name every state of the group, so they limit nothing"},
    {"ambiguous-request", VSeverity::Error,
     "Two activated services send the same request, may both run in one state and lead to different states"},
    {"key-without-seed", VSeverity::Warning,
     "A security access SendKey changes the state from a state no RequestSeed of its level leads into"},
    {"shared-state-name", VSeverity::Warning, "States of one group share a name in a language of the document"},
    {"group-without-transitions", VSeverity::Note, "A variant has no transition in a state group that has states"},
    {"reachability-limit", VSeverity::Note,
     "The combinations of dependent state groups passed the walk's limit; their states were judged group by group"},
};

// How many earlier services of the same request each service is compared with.
constexpr std::size_t kAmbiguityCandidates = 64;
// How many transitions an unreachable state's finding names.
constexpr std::size_t kListedTransitions = 3;

// Names enter the findings in this printable form, which the JSON output depends on.
std::string Utf8(std::wstring_view text) {
    return NPrintableText::Utf8(text);
}

std::string Quoted(std::wstring_view text) {
    return "\"" + Utf8(text) + "\"";
}

// The location the loader kept for a key, or none.
VSourceLocation Where(const Kelmar::VSourceMap* pSources, const void* pObject, const void* pPart = nullptr) {
    // An empty location stands for an unknown place; the output then names the description's file
    // instead.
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

// Groups are compared by address. Null means the service neither restricts nor changes the group,
// and callers read it that way.
const VStateManager* ManagerFor(Kelmar::VService& service, const VStateGroup& group) {
    for (const auto& pManager : service.Transitions().Managers()) {
        if (&pManager->StateGroup() == &group) {
            return pManager.get();
        }
    }
    return nullptr;
}

// Expects two digits and one separator per byte: "27 02" is read at 0 and 3 and gives 0x27 and
// 0x02. An empty text gives no bytes, and a pair that does not start with a hex digit makes stoul
// throw.
std::vector<std::uint8_t> Bytes(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// One walked space and where each of its groups stands in it.
struct VWalk {
    std::unique_ptr<VStateSpace> pSpace;
    bool mComplete = true;
};

// The spaces of one variant: each group in the space of the groups it depends
// on, or alone when that space passed the limits.
class VVariantWalks {
public:
    // Groups whose preconditions depend on each other are walked together, as one group's states
    // may be reachable only in some combinations of the others. A set that passes the limits is
    // noted in `limited` for CheckVariant to report, and its groups are walked singly instead.
    VVariantWalks(const Kelmar::VVariant& variant, const std::vector<const VStateGroup*>& groups,
                  std::vector<std::vector<const VStateGroup*>>& limited) {
        for (const auto& set : NStateSpace::DependentSets(variant, groups)) {
            auto pSpace = std::make_unique<VStateSpace>(variant, set);
            if (pSpace->Explore(NStateSpace::VLimits{})) {
                Keep(std::move(pSpace));
                continue;
            }
            limited.push_back(set);
            for (const VStateGroup* pGroup : set) {
                auto pAlone = std::make_unique<VStateSpace>(variant, std::vector<const VStateGroup*>{pGroup});
                pAlone->Explore(NStateSpace::VLimits{});
                Keep(std::move(pAlone));
            }
        }
    }

    // The space holding the group and the group's index in it.
    std::pair<const VStateSpace*, std::size_t> Of(const VStateGroup& group) const {
        // A null space means the group was not among those given to the constructor. The index is
        // valid only within the space returned with it.
        const auto found = mByGroup.find(&group);
        return found == mByGroup.end() ? std::pair<const VStateSpace*, std::size_t>{nullptr, 0} : found->second;
    }

    bool Reached(const VState& state) const {
        const auto [pSpace, g] = Of(state.StateGroup());
        if (pSpace == nullptr) {
            // A state of a group that was not walked counts as not reached.
            return false;
        }
        const std::optional<std::uint32_t> index = pSpace->IndexOf(g, state);
        return index && pSpace->Reached(g, *index);
    }

    // The same walk with only the first transition of each service from a
    // state; null when the space has no alternative transitions.
    const VStateSpace* WithoutAlternatives(const VStateSpace& space) const {
        const auto found = mPlain.find(&space);
        return found == mPlain.end() ? nullptr : found->second.get();
    }

private:
    // Raw pointers to the space are stored before it moves into mSpaces. They stay valid, since
    // moving a unique_ptr leaves the object where it is, and they live as long as this object
    // does.
    void Keep(std::unique_ptr<VStateSpace> pSpace) {
        for (std::size_t g = 0; g < pSpace->Groups().size(); ++g) {
            mByGroup[pSpace->Groups()[g]] = {pSpace.get(), g};
        }
        if (pSpace->HasAlternatives()) {
            // A second walk of a copy, so that comparing the two shows which states need an
            // alternative transition. The copy has the same groups and states, and indexes of one
            // are used in the other.
            auto pPlain = std::make_unique<VStateSpace>(*pSpace);
            pPlain->Explore(NStateSpace::VLimits{}, false);
            mPlain.emplace(pSpace.get(), std::move(pPlain));
        }
        mSpaces.push_back(std::move(pSpace));
    }

    std::vector<std::unique_ptr<VStateSpace>> mSpaces;
    std::unordered_map<const VStateSpace*, std::unique_ptr<VStateSpace>> mPlain;
    std::unordered_map<const VStateGroup*, std::pair<const VStateSpace*, std::size_t>> mByGroup;
};

class VChecker {
public:
    // Keeps references to the configuration and the findings, so both must outlive the checker.
    VChecker(const Kelmar::VEcuDoc& doc, const VCheckConfig& config, std::vector<VFinding>& findings)
        : mpSources(doc.Sources()), mConfig(config), mFindings(findings) {}

    void Add(const std::string& rule, std::string message, const std::string& variant, const std::string& group,
             std::vector<std::string> states, std::vector<std::string> services, VSourceLocation location) {
        if (mConfig.mDisabled.count(rule) != 0) {
            return;
        }
        // An empty variant marks a finding about the whole document: it names no variant, passes
        // through Merged untouched and concerns every variant.
        std::vector<std::string> variants;
        if (!variant.empty()) {
            variants.push_back(variant);
        }
        mFindings.push_back(VFinding{rule, SeverityOf(rule), std::move(message), std::move(variants), group,
                                     std::move(states), std::move(services), std::move(location)});
    }

    VSeverity SeverityOf(const std::string& rule) const {
        // The configured severity wins over the rule's default; Warning is the last resort for an
        // id not in the table.
        const auto chosen = mConfig.mSeverities.find(rule);
        if (chosen != mConfig.mSeverities.end()) {
            return chosen->second;
        }
        const VRuleInfo* pInfo = FindRule(rule);
        return pInfo != nullptr ? pInfo->severity : VSeverity::Warning;
    }

    // The SHORT-NAMEs of what ODX turns into groups, states, services and
    // requests; each element is reported once, though several variants see it.
    void CheckShortNames(const std::vector<const VStateGroup*>& groups,
                         const std::vector<const Kelmar::VVariant*>& variants) {
        // Only ODX has SHORT-NAMEs, and without a source map the format is unknown.
        if (mpSources == nullptr || mpSources->Format() != Kelmar::VSourceMap::VFormat::Odx) {
            return;
        }
        // Holds place and kind of each element reported. Inheriting variants reach the same
        // element again, and the place, unlike a service's address, is the same each time.
        std::set<std::pair<std::string, std::string>> reported;
        // The location is looked up only for a name that breaks the rule.
        const auto check = [&](std::wstring_view name, const std::string& what, const std::string& group,
                               std::vector<std::string> states, const Kelmar::VService* pService, const void* pObject,
                               const void* pPart) {
            // An empty name breaks the rule as well. The ranges are written out because a library
            // test such as iswalnum depends on the locale and may accept letters outside ASCII.
            const bool valid = !name.empty() && std::all_of(name.begin(), name.end(), [](wchar_t c) {
                return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_';
            });
            if (valid) {
                return;
            }
            VSourceLocation location = Where(mpSources, pObject, pPart);
            if (!reported.emplace(location.mFile + ":" + location.mPath, what).second) {
                return;
            }
            std::vector<std::string> services;
            if (pService != nullptr) {
                services.push_back(Utf8(pService->GetNamePaths()));
            }
            Add("odx-short-name",
                "SHORT-NAME " + Quoted(name) + " of " + what + " holds other characters than A-Z, a-z, 0-9 and _", "",
                group, std::move(states), std::move(services), std::move(location));
        };
        for (const VStateGroup* pGroup : groups) {
            const std::string group = Utf8(pGroup->Id());
            check(pGroup->Id(), "a state chart", group, {}, nullptr, pGroup, nullptr);
            for (auto it = pGroup->States().Begin(); it != pGroup->States().End(); ++it) {
                check(it->Id(), "a state of chart " + Quoted(pGroup->Id()), group, {Utf8(it->Id())}, nullptr,
                      it.operator->(), nullptr);
            }
        }
        for (const Kelmar::VVariant* pVariant : variants) {
            for (Kelmar::VDiagInstance* pInstance : pVariant->DiagInstances()) {
                for (const auto& pService : pInstance->Services()) {
                    // The two names of a service come from two elements: the instance's id is
                    // checked as the service's name, and the service's own id as the request's.
                    // The protocol service picks out the request's place below the service.
                    check(pInstance->Id(), "a service", "", {}, pService.get(), pService.get(), nullptr);
                    check(pService->Id(), "a request", "", {}, pService.get(), pService.get(),
                          &pService->DiagClassServiceTemplate().ProtocolService());
                }
            }
        }
    }

    void CheckFormatFindings(const std::vector<const VStateGroup*>& groups) {
        if (mpSources == nullptr) {
            return;
        }
        // Findings tied to a group that was not selected are dropped; those without a group are
        // kept whatever the selection.
        const std::unordered_set<const VStateGroup*> chosen(groups.begin(), groups.end());
        for (const Kelmar::VFormatFinding& finding : mpSources->Findings()) {
            std::string group;
            if (finding.pStateGroup != nullptr) {
                const auto* pGroup = static_cast<const VStateGroup*>(finding.pStateGroup);
                if (chosen.count(pGroup) == 0) {
                    continue;
                }
                group = Utf8(pGroup->Id());
            }
            if (mConfig.mDisabled.count(finding.mRule) != 0) {
                continue;
            }
            // These findings bring their own severity, so they do not go through Add, which would
            // apply the rule's default. A configured severity still comes first; otherwise mError
            // chooses between Error and Warning. That is also why the disabled rules are tested
            // again above.
            const bool chosenSeverity = mConfig.mSeverities.count(finding.mRule) != 0;
            mFindings.push_back(VFinding{finding.mRule,
                                         chosenSeverity   ? SeverityOf(finding.mRule)
                                         : finding.mError ? VSeverity::Error
                                                          : VSeverity::Warning,
                                         NPrintableText::Utf8(NPlatform::WideFromUtf8(finding.mMessage)),
                                         {},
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
                // The message lists all the states that clash, while the place is that of the last
                // one.
                Add("shared-state-name",
                    "states " + listed + " of group " + Quoted(pGroup->Id()) + " share the name " +
                        Quoted(clash.mName) + " in language " + std::to_string(clash.mLanguageId),
                    "", Utf8(pGroup->Id()), std::move(ids), {}, Where(mpSources, clash.mStates.back()));
            }
        }
    }

    // `every` holds the groups the variant sees and is what gets walked; `chosen` is the part to
    // report on. Walking only the chosen groups would lose preconditions on the others and could
    // call a state reachable that is not.
    void CheckVariant(const Kelmar::VVariant& variant, const std::vector<const VStateGroup*>& every,
                      const std::vector<const VStateGroup*>& chosen) {
        // Must stand before the walks, whose constructor fills it.
        std::vector<std::vector<const VStateGroup*>> limited;
        const VVariantWalks walks(variant, every, limited);
        const std::string variantId = Utf8(variant.Id());
        const std::unordered_set<const VStateGroup*> reported(chosen.begin(), chosen.end());
        for (const auto& set : limited) {
            std::string names;
            std::string first;
            for (const VStateGroup* pGroup : set) {
                names += (names.empty() ? "" : ", ") + Quoted(pGroup->Id());
                // The finding is filed under the first group of the set that was selected, though
                // its message names the whole set. A set without a selected group is not reported.
                if (first.empty() && reported.count(pGroup) != 0) {
                    first = Utf8(pGroup->Id());
                }
            }
            if (!first.empty()) {
                Add("reachability-limit",
                    "the combinations of the dependent state groups " + names + " pass " +
                        std::to_string(NStateSpace::VLimits{}.mCombinations) +
                        "; their states were judged group by group, preconditions on other groups taken as met",
                    variantId, first, {}, {}, Where(mpSources, &variant));
            }
        }
        for (const VStateGroup* pGroup : chosen) {
            CheckGroup(variant, *pGroup, walks);
        }
        CheckRequests(variant, walks, reported);
    }

private:
    // The group has to be one the walks were built from, as its space is used directly. Check
    // ensures this by taking `chosen` out of the groups it passes as `every`.
    void CheckGroup(const Kelmar::VVariant& variant, const VStateGroup& group, const VVariantWalks& walks) {
        const Kelmar::VStateCollection& collection = group.States();
        if (collection.Size() == 0) {
            return;
        }
        const auto [pSpace, g] = walks.Of(group);
        const VStateSpace& space = *pSpace;
        const std::vector<VState*>& states = space.States(g);
        const std::string variantId = Utf8(variant.Id());
        const std::string groupId = Utf8(group.Id());

        // Counts only services of activated instances. Transitions that keep the state count too,
        // so a group with nothing but self-loops goes on to the reachability rules below.
        std::size_t transitions = 0;
        for (const NStateSpace::VMove& move : space.Moves()) {
            for (const NStateSpace::VGroupMove& part : move.mGroups) {
                if (part.mGroup == g && move.mActivated) {
                    transitions += part.mTransitions.size();
                }
            }
        }
        if (transitions == 0) {
            // A group with a single state has nothing to change to and is passed over. The
            // reachability rules are skipped without transitions, as they would report every state
            // but the start for the same cause.
            if (states.size() > 1) {
                Add("group-without-transitions",
                    "variant " + Quoted(variant.Id()) + " has no transition in state group " + Quoted(group.Id()) +
                        ": none of its activated services changes that group's state",
                    variantId, groupId, {}, {}, Where(mpSources, &variant));
            }
        } else {
            VEntries entries;
            for (std::uint32_t s = 0; s < states.size(); ++s) {
                // States are numbered by their position in the space's list, and number 0 is the
                // group's start state.
                if (!space.Reached(g, s)) {
                    // Built at the first unreachable state only, as most of its cost is a pass
                    // over all transitions. Once built it has one entry per state and is not empty
                    // again.
                    if (entries.empty()) {
                        entries = EntriesOf(space, g);
                    }
                    Add("unreachable-state",
                        "state " + Quoted(states[s]->Id()) + " of group " + Quoted(group.Id()) +
                            " is reached by no sequence of services that may run from the start state " +
                            Quoted(states.front()->Id()) + WhyNotEntered(space, g, entries[s]),
                        variantId, groupId, {Utf8(states[s]->Id())}, {}, Where(mpSources, states[s]));
                }
            }
            const std::vector<bool> returning = Returning(space, g);
            for (std::uint32_t s = 0; s < states.size(); ++s) {
                // An unreached state has its own finding above and is not called a trap as well.
                if (space.Reached(g, s) && !returning[s]) {
                    Add("trap-state",
                        "no sequence of services that may run leads from state " + Quoted(states[s]->Id()) +
                            " back to the start state " + Quoted(states.front()->Id()) + " of group " +
                            Quoted(group.Id()) + ThroughAlternative(space, walks.WithoutAlternatives(space), g, s),
                        variantId, groupId, {Utf8(states[s]->Id()), Utf8(states.front()->Id())}, {},
                        Where(mpSources, states[s]));
                }
            }
        }

        // Runs for every service that has a manager for the group, also those of instances that
        // are not activated and also when the group has no transitions.
        for (Kelmar::VDiagInstance* pInstance : variant.DiagInstances()) {
            for (const auto& pService : pInstance->Services()) {
                if (const VStateManager* pManager = ManagerFor(*pService, group)) {
                    CheckPreconditions(*pService, *pManager, states, walks, variant, group);
                }
            }
        }
    }

    // The transitions of a group's services by the state they lead into:
    // (move, source state), without the ones that keep the state.
    using VEntries = std::vector<std::vector<std::pair<std::size_t, std::uint32_t>>>;
    static VEntries EntriesOf(const VStateSpace& space, std::size_t g) {
        // Indexed by target state. If service 5 leads from 0 to 1, from 2 to 1 and from 1 to 1,
        // entry 1 holds (5, 0) and (5, 2); the self-loop enters nothing.
        VEntries entries(space.States(g).size());
        for (std::size_t m = 0; m < space.Moves().size(); ++m) {
            for (const NStateSpace::VGroupMove& part : space.Moves()[m].mGroups) {
                if (part.mGroup != g) {
                    continue;
                }
                for (const auto& [from, to] : part.mTransitions) {
                    if (to != from) {
                        entries[to].emplace_back(m, from);
                    }
                }
            }
        }
        return entries;
    }

    // Why the transitions into a state that exist do not fire, as the end of
    // its finding's message.
    static std::string WhyNotEntered(const VStateSpace& space, std::size_t g,
                                     const std::vector<std::pair<std::size_t, std::uint32_t>>& entries) {
        if (entries.empty()) {
            return "; no transition leads into it";
        }
        const std::vector<VState*>& states = space.States(g);
        std::string text = "; transitions that cannot fire lead into it: ";
        for (std::size_t i = 0; i < entries.size() && i < kListedTransitions; ++i) {
            const auto [m, from] = entries[i];
            const NStateSpace::VMove& move = space.Moves()[m];
            // The search cannot miss: the entry was made by EntriesOf from a part of this very
            // move for group g.
            const NStateSpace::VGroupMove& part =
                *std::find_if(move.mGroups.begin(), move.mGroups.end(),
                              [&](const NStateSpace::VGroupMove& candidate) { return candidate.mGroup == g; });
            text += (i == 0 ? "\"" : "; \"") + Utf8(move.pService->GetNamePaths()) + "\" from " +
                    Quoted(states[from]->Id()) + ", ";
            // The causes are tried from the plainest on, and each applies only if those before it
            // do not. An empty mAllowed means the service has no preconditions on this group. The
            // last branch is what remains: activated, source reached and own preconditions met,
            // and still the transition was never taken.
            if (!move.mActivated) {
                text += "whose instance is not activated";
            } else if (!space.Reached(g, from)) {
                text += "which is not reached either";
            } else if (!part.mAllowed.empty() && !part.mAllowed[from]) {
                text += "where its own preconditions do not let it run";
            } else {
                text += "where its preconditions on other groups never hold";
            }
        }
        // With five transitions, three are described and the text ends in "; and 2 more".
        if (entries.size() > kListedTransitions) {
            text += "; and " + std::to_string(entries.size() - kListedTransitions) + " more";
        }
        return text;
    }

    // When the state is reached only by way of an alternative transition,
    // the end of a message that says so and names the first service whose
    // alternative the shortest way takes.
    static std::string ThroughAlternative(const VStateSpace& space, const VStateSpace* pPlain, std::size_t g,
                                          std::uint32_t s) {
        // No second walk means there are no alternatives; a state the second walk reaches too does
        // not need them.
        if (pPlain == nullptr || pPlain->Reached(g, s)) {
            return "";
        }
        for (std::uint32_t c = 0; c < space.CombinationCount(); ++c) {
            if (space.StateOf(c, g) != s) {
                continue;
            }
            std::string service;
            // Follows the first edges back from the combination until one has none leading into
            // it. Each alternative met overwrites the name, so the one nearest the start remains:
            // on a way that takes an alternative of A and later one of B, B is stored first and
            // then replaced by A.
            for (std::optional<std::size_t> edge = space.FirstEdgeInto(c); edge;
                 edge = space.FirstEdgeInto(space.Edges()[*edge].mFrom)) {
                if (space.Edges()[*edge].mAlternative) {
                    service = Utf8(space.Moves()[space.Edges()[*edge].mMove].pService->GetNamePaths());
                }
            }
            return "; it is reached only by way of an alternative transition of \"" + service + "\"";
        }
        return "";
    }

    // By state of group g: whether some walked combination with that state
    // leads back to one with the group's start state.
    static std::vector<bool> Returning(const VStateSpace& space, std::size_t g) {
        const std::size_t count = space.CombinationCount();
        // Groups the edges by target in two flat arrays, so the search below can step backwards
        // without a list per combination. Edges 0 to 1, 1 to 2 and 2 to 1 give the counts 0, 0, 2,
        // 1 and, summed up, 0, 0, 2, 3: the sources of combination 1 stand at indexes 0 and 1,
        // those of 2 at index 2.
        std::vector<std::uint32_t> starts(count + 1, 0);
        for (const NStateSpace::VEdge& edge : space.Edges()) {
            ++starts[edge.mTo + 1];
        }
        for (std::size_t c = 0; c < count; ++c) {
            starts[c + 1] += starts[c];
        }
        std::vector<std::uint32_t> sources(space.Edges().size());
        // Write positions, advanced as sources are filled in. They are a copy because the search
        // needs `starts` unchanged; its last element is only an end mark and is left out.
        std::vector<std::uint32_t> fill(starts.begin(), starts.end() - 1);
        for (const NStateSpace::VEdge& edge : space.Edges()) {
            sources[fill[edge.mTo]++] = edge.mFrom;
        }
        // A breadth-first search against the direction of the edges, begun at once from all
        // combinations in which the group is in its start state, whatever the other groups are in.
        // What it sees can therefore get back there.
        std::vector<bool> seen(count, false);
        std::deque<std::uint32_t> open;
        for (std::uint32_t c = 0; c < count; ++c) {
            if (space.StateOf(c, g) == 0) {
                seen[c] = true;
                open.push_back(c);
            }
        }
        while (!open.empty()) {
            const std::uint32_t c = open.front();
            open.pop_front();
            for (std::uint32_t i = starts[c]; i < starts[c + 1]; ++i) {
                if (!seen[sources[i]]) {
                    seen[sources[i]] = true;
                    open.push_back(sources[i]);
                }
            }
        }
        // One returning combination is enough for a state. A state that is a dead end only
        // together with certain states of other groups is not reported as a trap.
        std::vector<bool> returning(space.States(g).size(), false);
        for (std::uint32_t c = 0; c < count; ++c) {
            if (seen[c]) {
                returning[space.StateOf(c, g)] = true;
            }
        }
        return returning;
    }

    void CheckPreconditions(Kelmar::VService& service, const VStateManager& manager, const std::vector<VState*>& states,
                            const VVariantWalks& walks, const Kelmar::VVariant& variant, const VStateGroup& group) {
        const std::vector<VState*>& preconditions = manager.Preconditions();
        // Without preconditions the service runs in every state, so none of the rules below can
        // apply.
        if (preconditions.empty()) {
            return;
        }
        const std::string variantId = Utf8(variant.Id());
        const std::string groupId = Utf8(group.Id());
        const std::string key = Utf8(service.GetNamePaths());
        for (const auto& [pFrom, pTo] : manager.TransitionList()) {
            // The transition is listed, but the service cannot run in the state it starts from.
            // Source and target being the same chooses the milder self-loop rule.
            if (!manager.MayBeExecuted(*pFrom)) {
                const bool kept = pFrom == pTo;
                Add(kept ? "self-loop-outside-preconditions" : "transition-outside-preconditions",
                    "service \"" + key + "\" " +
                        (kept ? "keeps group " + Quoted(group.Id()) + " in state " + Quoted(pFrom->Id())
                              : "changes group " + Quoted(group.Id()) + " from state " + Quoted(pFrom->Id()) + " to " +
                                    Quoted(pTo->Id())) +
                        ", but its preconditions let it run only in " + StateList(preconditions),
                    variantId, groupId, {Utf8(pFrom->Id()), Utf8(pTo->Id())}, {key}, Where(mpSources, &manager, pFrom));
            }
        }
        // The place of the first precondition serves all the findings below, which concern the
        // list as a whole.
        const VSourceLocation first = Where(mpSources, &manager, preconditions.front());
        const bool everyState =
            std::all_of(states.begin(), states.end(), [&](VState* pState) { return manager.MayBeExecuted(*pState); });
        std::vector<std::string> named;
        for (const VState* pState : preconditions) {
            named.push_back(Utf8(pState->Id()));
        }
        // At most one of the three cases is reported, which is why each may move `named` away.
        // They go from a list that limits nothing, over one whose states are all unreached, to
        // preconditions that fail only in combination.
        if (everyState) {
            Add("preconditions-name-every-state",
                "the preconditions of service \"" + key + "\" on group " + Quoted(group.Id()) +
                    " name every state, so they limit nothing",
                variantId, groupId, std::move(named), {key}, first);
        } else if (std::none_of(preconditions.begin(), preconditions.end(),
                                [&](const VState* pState) { return walks.Reached(*pState); })) {
            Add("service-never-runs",
                "service \"" + key + "\" may run only in " + StateList(preconditions) + " of group " +
                    Quoted(group.Id()) + ", which no sequence of services that may run reaches",
                variantId, groupId, std::move(named), {key}, first);
        } else if (FirstPreconditionGroup(service) == &group && EveryGroupReached(service, walks) &&
                   !RunsSomewhere(service, walks)) {
            // This case concerns the service, not one group, yet the method runs once per group.
            // Only the first group with preconditions reports it, to avoid repeats.
            // EveryGroupReached leaves out services for which some group alone explains the
            // failure, as that is the case above.
            Add("service-never-runs",
                "service \"" + key +
                    "\" has preconditions on several groups that hold in no combination of states "
                    "that services reach",
                variantId, groupId, std::move(named), {key}, first);
        }
    }

    static const VStateGroup* FirstPreconditionGroup(Kelmar::VService& service) {
        for (const auto& pManager : service.Transitions().Managers()) {
            if (!pManager->Preconditions().empty()) {
                return &pManager->StateGroup();
            }
        }
        return nullptr;
    }

    // True when the preconditions on each group name a state that is reached.
    static bool EveryGroupReached(Kelmar::VService& service, const VVariantWalks& walks) {
        // A group without preconditions cannot keep the service from running and is passed over.
        for (const auto& pManager : service.Transitions().Managers()) {
            const std::vector<VState*>& preconditions = pManager->Preconditions();
            if (!preconditions.empty() && std::none_of(preconditions.begin(), preconditions.end(),
                                                       [&](const VState* pState) { return walks.Reached(*pState); })) {
                return false;
            }
        }
        return true;
    }

    // True when the preconditions of every group hold together in some
    // walked combination; the activation of the instance aside.
    static bool RunsSomewhere(Kelmar::VService& service, const VVariantWalks& walks) {
        // The managers to be met together, each with its group's index in the common space.
        std::vector<std::pair<const VStateManager*, std::size_t>> managers;
        const VStateSpace* pSpace = nullptr;
        for (const auto& pManager : service.Transitions().Managers()) {
            if (pManager->Preconditions().empty()) {
                continue;
            }
            const auto [pOwn, g] = walks.Of(pManager->StateGroup());
            if (pOwn == nullptr || (pSpace != nullptr && pOwn != pSpace)) {
                return true;  // judged apart: each group's preconditions were met on their own
            }
            pSpace = pOwn;
            managers.emplace_back(pManager.get(), g);
        }
        if (pSpace == nullptr) {
            return true;
        }
        // All preconditions must hold in one and the same combination. If a service needs A1 and
        // B1 and the walk met only (A1, B0) and (A0, B1), each state is reached on its own but the
        // service still never runs.
        for (std::uint32_t c = 0; c < pSpace->CombinationCount(); ++c) {
            const bool all = std::all_of(managers.begin(), managers.end(), [&](const auto& entry) {
                return entry.first->MayBeExecuted(*pSpace->States(entry.second)[pSpace->StateOf(c, entry.second)]);
            });
            if (all) {
                return true;
            }
        }
        return false;
    }

    // What one activated service does in a state of a group: where it leads,
    // the state itself when it stays.
    static const VState* TargetIn(const VStateManager* pManager, VState& state) {
        // Staying is expressed as the state itself, both without a manager and without a
        // transition from here, so two services can be compared by comparing the pointers.
        if (pManager == nullptr) {
            return &state;
        }
        const VState* pTo = pManager->GetExecutiveTransition(state);
        return pTo != nullptr ? pTo : &state;
    }

    static bool Allowed(const VStateManager* pManager, VState& state) {
        return pManager == nullptr || pManager->MayBeExecuted(state);
    }

    // Two activated services with one request that may run in a common
    // state and lead apart; and SendKeys that unlock where no seed was
    // requested.
    void CheckRequests(const Kelmar::VVariant& variant, const VVariantWalks& walks,
                       const std::unordered_set<const VStateGroup*>& reported) {
        const std::string variantId = Utf8(variant.Id());
        // `services`, `requests` and `positionInRequest` grow in step and share one index. For the
        // requests X, Y, X, byRequest holds 0 and 2 under X, and the positions are 0, 0 and 1.
        std::vector<Kelmar::VService*> services;
        std::unordered_map<std::string, std::vector<std::size_t>> byRequest;
        std::vector<std::string> requests;
        std::vector<std::size_t> positionInRequest;  // of each service among those of its request
        for (Kelmar::VDiagInstance* pInstance : variant.DiagInstances()) {
            if (!pInstance->IsActivated()) {
                continue;
            }
            for (const auto& pService : pInstance->Services()) {
                // Variants that inherit share protocol services and static values.
                const Kelmar::VStaticValue* pStatic = pInstance->GetStaticValue();
                // The two parts of the key stand for everything the request text is taken to
                // depend on. The cache belongs to the checker, so a text built for one variant is
                // used again for the next.
                const auto cacheKey = std::make_pair(&pService->DiagClassServiceTemplate().ProtocolService(),
                                                     pStatic != nullptr ? std::int64_t{pStatic->GetStaticValue()} : -1);
                auto cached = mRequestTexts.find(cacheKey);
                if (cached == mRequestTexts.end()) {
                    cached = mRequestTexts.emplace(cacheKey, NRequestText::Of(*pService)).first;
                }
                requests.push_back(cached->second);
                std::vector<std::size_t>& same = byRequest[requests.back()];
                // Must be read before the service itself is added, as the position is the number
                // of earlier services with the same request.
                positionInRequest.push_back(same.size());
                same.push_back(services.size());
                services.push_back(pService.get());
            }
        }
        std::vector<const VStateGroup*> groups;
        // Groups that were not selected stay in, because their preconditions also decide whether
        // two services can both run. Ones without a space are left out, since Ambiguous uses the
        // space directly.
        for (const VStateGroup* pGroup : variant.StateGroups()) {
            if (walks.Of(*pGroup).first != nullptr) {
                groups.push_back(pGroup);
            }
        }
        for (std::size_t b = 0; b < services.size(); ++b) {
            if (requests[b].empty()) {
                continue;
            }
            const std::vector<std::size_t>& same = byRequest[requests[b]];
            const std::size_t earlier = positionInRequest[b];
            // Looks back over a limited window so that many services with one request do not cost
            // a comparison of every pair: position 70 is compared with 6 to 69, position 10 with 0
            // to 9.
            for (std::size_t i = earlier > kAmbiguityCandidates ? earlier - kAmbiguityCandidates : 0; i < earlier;
                 ++i) {
                // One clash per service is enough; the search for further partners ends here.
                if (Ambiguous(*services[same[i]], *services[b], requests[b], groups, walks, variantId, reported)) {
                    break;
                }
            }
        }
        CheckKeys(services, requests, walks, variantId, reported);
    }

    bool Ambiguous(Kelmar::VService& a, Kelmar::VService& b, const std::string& request,
                   const std::vector<const VStateGroup*>& groups, const VVariantWalks& walks,
                   const std::string& variantId, const std::unordered_set<const VStateGroup*>& reported) {
        // Both may run in a reached state of every group, and lead apart in one.
        const VStateGroup* pApart = nullptr;
        VState* pWhere = nullptr;
        // Each group is judged by itself, so the states found for different groups need not have
        // been walked in one combination.
        for (const VStateGroup* pGroup : groups) {
            const VStateManager* pA = ManagerFor(a, *pGroup);
            const VStateManager* pB = ManagerFor(b, *pGroup);
            if (pA == nullptr && pB == nullptr) {
                continue;  // both run in every state and leave it as it is
            }
            const auto [pSpace, g] = walks.Of(*pGroup);
            bool common = false;
            for (std::uint32_t s = 0; s < pSpace->States(g).size(); ++s) {
                VState& state = *pSpace->States(g)[s];
                if (!pSpace->Reached(g, s) || !Allowed(pA, state) || !Allowed(pB, state)) {
                    continue;
                }
                common = true;
                // Only the first state in which the two lead apart is kept for the message. The
                // loop goes on all the same, since a later group may still show that they can
                // never both run.
                if (pApart == nullptr && TargetIn(pA, state) != TargetIn(pB, state)) {
                    pApart = pGroup;
                    pWhere = &state;
                }
            }
            // One group without a common reached state rules the pair out, whatever the others
            // say. A group that has no states at all cannot do so.
            if (!common && pGroup->States().Size() != 0) {
                return false;
            }
        }
        // Either the two always have the same effect, or they first lead apart in a group that was
        // not selected.
        if (pApart == nullptr || reported.count(pApart) == 0) {
            return false;
        }
        const VState* pToA = TargetIn(ManagerFor(a, *pApart), *pWhere);
        const VState* pToB = TargetIn(ManagerFor(b, *pApart), *pWhere);
        const std::string keyA = Utf8(a.GetNamePaths());
        const std::string keyB = Utf8(b.GetNamePaths());
        Add("ambiguous-request",
            "services \"" + keyA + "\" and \"" + keyB + "\" send the same request " + request +
                " and may both run in state " + Quoted(pWhere->Id()) + " of group " + Quoted(pApart->Id()) +
                ", but lead to " + Quoted(pToA->Id()) + " and " + Quoted(pToB->Id()) +
                "; the ECU cannot tell them apart",
            variantId, Utf8(pApart->Id()), {Utf8(pWhere->Id()), Utf8(pToA->Id()), Utf8(pToB->Id())}, {keyA, keyB},
            Where(mpSources, &b));
        return true;
    }

    // Security access (service 27): an even sub-function sends the key for
    // the seed that the sub-function below it requested.
    void CheckKeys(const std::vector<Kelmar::VService*>& services, const std::vector<std::string>& requests,
                   const VVariantWalks& walks, const std::string& variantId,
                   const std::unordered_set<const VStateGroup*>& reported) {
        // Gives -1 for anything but a request of service 27 with a sub-function. The mask drops
        // the top bit, which in UDS only suppresses the positive response, so 27 82 counts as 27
        // 02.
        const auto subFunction = [&](std::size_t i) -> int {
            const std::vector<std::uint8_t> bytes = Bytes(requests[i]);
            return bytes.size() >= 2 && bytes[0] == 0x27 ? bytes[1] & 0x7F : -1;
        };
        for (std::size_t k = 0; k < services.size(); ++k) {
            const int key = subFunction(k);
            // Leaves the even sub-functions from 2 on, which send keys; odd ones request seeds.
            if (key <= 0 || key % 2 != 0) {
                continue;
            }
            for (const auto& pManager : services[k]->Transitions().Managers()) {
                const VStateGroup& group = pManager->StateGroup();
                if (reported.count(&group) == 0 || walks.Of(group).first == nullptr) {
                    continue;
                }
                for (const auto& [pFrom, pTo] : pManager->TransitionList()) {
                    // A key that keeps the state unlocks nothing.
                    if (pFrom == pTo) {
                        continue;
                    }
                    // Looks for a seed request one sub-function below that enters this
                    // transition's source. With 27 01 leading from Locked to Seeded, a 27 02 from
                    // Seeded to Unlocked is in order, but one straight from Locked is reported
                    // unless some 27 01 leads into Locked.
                    bool seeded = false;
                    for (std::size_t s = 0; s < services.size() && !seeded; ++s) {
                        if (subFunction(s) != key - 1) {
                            continue;
                        }
                        if (const VStateManager* pSeed = ManagerFor(*services[s], group)) {
                            for (const auto& [pSeedFrom, pSeedTo] : pSeed->TransitionList()) {
                                // A seed request that merely stays in the state does not count as
                                // leading into it.
                                seeded = seeded || (pSeedTo == pFrom && pSeedFrom != pFrom);
                            }
                        }
                    }
                    if (seeded) {
                        continue;
                    }
                    char seed[16];
                    std::snprintf(seed, sizeof seed, "27 %02X", static_cast<unsigned>(key - 1));
                    const std::string serviceKey = Utf8(services[k]->GetNamePaths());
                    Add("key-without-seed",
                        "SendKey \"" + serviceKey + "\" (" + requests[k] + ") changes group " + Quoted(group.Id()) +
                            " from " + Quoted(pFrom->Id()) + " to " + Quoted(pTo->Id()) +
                            ", but no RequestSeed of its level (" + seed + ") leads into " + Quoted(pFrom->Id()),
                        variantId, Utf8(group.Id()), {Utf8(pFrom->Id()), Utf8(pTo->Id())}, {serviceKey},
                        Where(mpSources, pManager.get(), pFrom));
                }
            }
        }
    }

    // The standard library has no hash for a pair. The shift keeps the two halves from cancelling
    // out when their hashes are equal.
    struct VRequestKeyHash {
        std::size_t operator()(const std::pair<const Kelmar::VProtocolService*, std::int64_t>& key) const {
            return std::hash<const void*>()(key.first) ^ (std::hash<std::int64_t>()(key.second) << 1);
        }
    };

    const Kelmar::VSourceMap* mpSources;
    const VCheckConfig& mConfig;
    std::vector<VFinding>& mFindings;
    // Request texts by protocol service and static value (-1: none).
    std::unordered_map<std::pair<const Kelmar::VProtocolService*, std::int64_t>, std::string, VRequestKeyHash>
        mRequestTexts;
};

bool SameFinding(const VFinding& a, const VFinding& b) {
    // Leaves the variants out of the comparison, as they are what Merged collects. The message
    // takes part, so findings whose message itself names the variant, like those of
    // group-without-transitions, stay apart.
    return a.mRule == b.mRule && a.mSeverity == b.mSeverity && a.mMessage == b.mMessage &&
           a.mStateGroup == b.mStateGroup && a.mStates == b.mStates && a.mServices == b.mServices &&
           a.mLocation.mFile == b.mLocation.mFile && a.mLocation.mLine == b.mLocation.mLine &&
           a.mLocation.mPath == b.mLocation.mPath;
}

// Findings alike but for their variant become one naming every variant, at
// the place of the first.
std::vector<VFinding> Merged(std::vector<VFinding> findings) {
    // Maps a hash to positions in `merged`. Positions are used because pointers into the vector
    // would break when it grows.
    std::unordered_map<std::size_t, std::vector<std::size_t>> byKey;
    std::vector<VFinding> merged;
    for (VFinding& finding : findings) {
        if (finding.mVariants.empty()) {
            merged.push_back(std::move(finding));
            continue;
        }
        const std::hash<std::string> hash;
        // The hash covers only part of the finding and may collide; it narrows the candidates, and
        // SameFinding decides.
        const std::size_t key =
            hash(finding.mRule) ^ (hash(finding.mMessage) * 31) ^ (hash(finding.mLocation.mPath) * 1000003);
        std::vector<std::size_t>& candidates = byKey[key];
        const auto same = std::find_if(candidates.begin(), candidates.end(),
                                       [&](std::size_t i) { return SameFinding(merged[i], finding); });
        if (same != candidates.end()) {
            // Findings from Add name at most one variant, so the first is the only one to carry
            // over. Two variants with the same unreachable state end as one finding that lists
            // both.
            merged[*same].mVariants.push_back(finding.mVariants.front());
            continue;
        }
        candidates.push_back(merged.size());
        merged.push_back(std::move(finding));
    }
    return merged;
}

}  // namespace

const std::vector<VRuleInfo>& Rules() {
    return kRules;
}

// Returns a pointer into the constant table, valid for the whole run, or null for an unknown id,
// which callers use as the test for whether a rule exists.
const VRuleInfo* FindRule(const std::string& id) {
    for (const VRuleInfo& info : kRules) {
        if (id == info.pId) {
            return &info;
        }
    }
    return nullptr;
}

// Accepts exactly the lower-case words that SeverityName writes; anything else gives no value and
// leaves the error message to the caller.
std::optional<VSeverity> ParseSeverity(const std::string& text) {
    if (text == "error") {
        return VSeverity::Error;
    }
    if (text == "warning") {
        return VSeverity::Warning;
    }
    if (text == "note") {
        return VSeverity::Note;
    }
    return std::nullopt;
}

// A null variant or group selects all of them. Otherwise the pointer must come from this document,
// as it is compared by address and a foreign one would select nothing.
std::vector<VFinding> Check(const Kelmar::VEcuDoc& doc, const Kelmar::VVariant* pVariant,
                            const Kelmar::VStateGroup* pStateGroup, const VCheckConfig& config) {
    std::vector<const VStateGroup*> every;
    std::vector<const VStateGroup*> groups;
    for (const auto& pGroup : doc.StateGroups()) {
        every.push_back(pGroup.get());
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
    // One checker for all variants, so its cache of request texts is shared among them.
    VChecker checker(doc, config, findings);
    checker.CheckFormatFindings(groups);
    checker.CheckShortNames(groups, variants);
    checker.CheckSharedNames(doc, groups);
    for (const Kelmar::VVariant* pCandidate : variants) {
        // Each variant on the groups it sees.
        std::vector<const VStateGroup*> seen;
        // `seen` is what the variant is walked on, `chosen` the selected part of it that findings
        // may be about.
        std::vector<const VStateGroup*> chosen;
        for (const VStateGroup* pGroup : every) {
            if (pCandidate->SeesStateGroup(*pGroup)) {
                seen.push_back(pGroup);
                if (std::find(groups.begin(), groups.end(), pGroup) != groups.end()) {
                    chosen.push_back(pGroup);
                }
            }
        }
        checker.CheckVariant(*pCandidate, seen, chosen);
    }
    // Merging waits until all variants are done, because equal findings from different variants do
    // not stand next to each other.
    return config.mPerVariant ? findings : Merged(std::move(findings));
}

// The variants are added only here, behind the stored message: one gives ' in variant "A"', two
// give ' in variants "A", "B"'. Were they part of mMessage, Merged could not recognize equal
// findings.
std::string FullMessage(const VFinding& finding) {
    if (finding.mVariants.empty()) {
        return finding.mMessage;
    }
    std::string text = finding.mMessage + (finding.mVariants.size() == 1 ? " in variant " : " in variants ");
    for (std::size_t i = 0; i < finding.mVariants.size(); ++i) {
        text += (i == 0 ? "\"" : ", \"") + finding.mVariants[i] + "\"";
    }
    return text;
}

// A finding without variants is about the document and so concerns each of them. `variant` must be
// given in the same printable UTF-8 form that Add was given.
bool Concerns(const VFinding& finding, const std::string& variant) {
    return finding.mVariants.empty() ||
           std::find(finding.mVariants.begin(), finding.mVariants.end(), variant) != finding.mVariants.end();
}

}  // namespace NCheckRules
