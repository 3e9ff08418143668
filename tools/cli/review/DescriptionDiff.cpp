/*
 * Compares two loaded descriptions, OLD and NEW, and turns their differences into entries that
 * carry a kind, a message, the ids concerned and source locations. Elements are matched by id or
 * key, never by address, since the two documents hold separate objects; a service whose key
 * vanished may still be matched by its signature. Languages and state groups are compared first,
 * then variants with their services. The derived passes for matrix cells and check findings must
 * come after these, because they read the renamed keys, changed cells and entries that the earlier
 * passes collect. A final stable sort groups the entries by variant and state group.
 */
#include "tools/cli/review/DescriptionDiff.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "platform/Unicode.h"
#include "tools/cli/common/PrintableText.h"
#include "tools/cli/review/CheckOutput.h"
#include "tools/cli/review/CheckRules.h"
#include "tools/cli/review/Matrix.h"

namespace NDescriptionDiff {
namespace {

using Kelmar::VEcuDoc;
using Kelmar::VService;
using Kelmar::VSourceLocation;
using Kelmar::VState;
using Kelmar::VStateGroup;
using Kelmar::VStateManager;
using Kelmar::VVariant;

// The ids repeat the literals that VComparer passes to Add. Nothing ties the two together at
// compile time, so a kind that is added or respelled in one place has to be changed in the other
// as well.
const std::vector<VKindInfo> kKinds = {
    {"language-added", "A language the description is written in was added"},
    {"language-removed", "A language was removed"},
    {"language-renamed", "A language's own name or tag changed"},
    {"state-group-added", "A state group was added"},
    {"state-group-removed", "A state group was removed"},
    {"state-group-renamed", "A state group's display name changed in a language"},
    {"start-state-changed", "A state group starts in another state"},
    {"state-added", "A state was added to a group"},
    {"state-removed", "A state was removed from a group"},
    {"state-renamed", "A state's display name changed in a language"},
    {"variant-added", "A variant was added"},
    {"variant-removed", "A variant was removed"},
    {"variant-renamed", "A variant's display name changed in a language"},
    {"variant-group-added", "A variant sees a state group it did not see"},
    {"variant-group-removed", "A variant no longer sees a state group"},
    {"service-added", "A service was added to a variant"},
    {"service-removed", "A service was removed from a variant"},
    {"service-renamed", "A service moved to another key with its request, class and transitions unchanged"},
    {"service-name-changed", "A service's display name changed in a language"},
    {"request-changed", "A service sends other request bytes"},
    {"activation-changed", "A service's instance was switched on or off"},
    {"transition-added", "A service changes a group's state from a state where it did not before"},
    {"transition-removed", "A service no longer changes a group's state from a state"},
    {"transition-retargeted", "A service leads from a state to another state than before"},
    {"alternative-transition-added", "A service gained a further state it may lead to from a state"},
    {"alternative-transition-removed", "A service lost a further state it could lead to from a state"},
    {"precondition-widened", "A service may run in states of a group where it could not before"},
    {"precondition-narrowed", "A service may no longer run in states of a group"},
    {"matrix-cell-changed", "A cell of the availability matrix (service in state: may run, moves to) differs"},
    {"finding-new", "A finding of lumivar check that NEW has and OLD had not"},
    {"finding-gone", "A finding of lumivar check that OLD had and NEW has not"},
};

std::string Utf8(std::wstring_view text) {
    return NPrintableText::Utf8(text);
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Looks an object up by its address, so pObject and pPart must come from `doc` itself and not from
// the other version. pPart narrows the place to something inside the object, such as one
// transition of a manager. A document without source locations, or an object that is not recorded,
// gives an empty location, which FirstKnown then passes over.
VSourceLocation Where(const VEcuDoc& doc, const void* pObject, const void* pPart = nullptr) {
    if (const Kelmar::VSourceMap* pSources = doc.Sources()) {
        if (const VSourceLocation* pLocation = pSources->Find(pObject, pPart)) {
            return *pLocation;
        }
    }
    return {};
}

// The first of the locations that is known.
VSourceLocation FirstKnown(std::initializer_list<VSourceLocation> locations) {
    // Callers list the most specific place first, for example the transition and then its service,
    // so an entry falls back to a coarser place before it ends up with none.
    for (const VSourceLocation& location : locations) {
        if (!location.mFile.empty()) {
            return location;
        }
    }
    return {};
}

// The language ids whose texts both documents can be compared in: those both
// declare, or 0 when one of them declares none.
std::vector<unsigned int> CommonLanguages(const VEcuDoc& oldDoc, const VEcuDoc& newDoc) {
    // With languages 1 and 2 in OLD and 2 and 3 in NEW the result is {2}. If both declare
    // languages but share none, the list is empty and no display names are compared at all.
    std::vector<unsigned int> ids;
    for (const auto& pLanguage : newDoc.Languages().All()) {
        for (const auto& pOld : oldDoc.Languages().All()) {
            if (pOld->Id() == pLanguage->Id()) {
                ids.push_back(pLanguage->Id());
            }
        }
    }
    // The single id 0 still lets names be compared once when a document declares no languages;
    // CompareNames then leaves the language out of its message.
    if (newDoc.Languages().All().empty() || oldDoc.Languages().All().empty()) {
        ids = {0};
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The state a manager reaches from `pFrom`, by state id, or empty.
using VTargets = std::map<std::wstring, const VState*>;

// A null manager gives an empty map, so a service that does not name the group compares like one
// without transitions there. If a source state occurs twice, emplace keeps the first target.
VTargets TargetsOf(const VStateManager* pManager) {
    VTargets targets;
    if (pManager != nullptr) {
        for (const auto& [pFrom, pTo] : pManager->TransitionList()) {
            targets.emplace(pFrom->Id(), pTo);
        }
    }
    return targets;
}

// Alternative transitions by source and target id, with their reasons.
using VAlternatives = std::map<std::pair<std::wstring, std::wstring>, std::wstring>;

// The target is part of the key, so an alternative that moves from A → B to A → C shows up as one
// removed and one added. The reason is a mere value: if it alone differs, nothing is reported.
VAlternatives AlternativesOf(const VStateManager* pManager) {
    VAlternatives alternatives;
    if (pManager != nullptr) {
        for (const Kelmar::VAlternativeTransition& alternative : pManager->AlternativeTransitions()) {
            alternatives.emplace(std::pair(alternative.mpFrom->Id(), alternative.mpTo->Id()), alternative.mReason);
        }
    }
    return alternatives;
}

// Matching by id rather than by group address lets the same id find the manager in a service of
// either document. Null means that the service neither changes nor restricts this group.
const VStateManager* ManagerFor(VService& service, const std::wstring& groupId) {
    for (const auto& pManager : service.Transitions().Managers()) {
        if (pManager->StateGroup().Id() == groupId) {
            return pManager.get();
        }
    }
    return nullptr;
}

// No manager means no precondition on the group, so the service may run in each of its states. The
// state must belong to the same document as the manager.
bool MayRun(const VStateManager* pManager, VState& state) {
    return pManager == nullptr || pManager->MayBeExecuted(state);
}

// What identifies a service apart from its key, for finding where it moved.
std::wstring Signature(VService& service) {
    // Built from the class template, the request bytes and the plain transitions. Preconditions,
    // alternative transitions, activation and display names are left out, so a service may differ
    // in those and still count as moved; CompareService then reports them for the pair. The line
    // breaks and tabs keep neighbouring fields from running together.
    std::wstring signature = service.DiagInstance().DiagClassTemplate().Id() + L'\n';
    const std::string request = RequestText(service);
    // Widening character by character is enough here, because the text is only compared with other
    // signatures built the same way.
    signature += std::wstring(request.begin(), request.end()) + L'\n';
    std::vector<std::wstring> transitions;
    for (const auto& pManager : service.Transitions().Managers()) {
        for (const auto& [pFrom, pTo] : pManager->TransitionList()) {
            transitions.push_back(pManager->StateGroup().Id() + L'\t' + pFrom->Id() + L'\t' + pTo->Id());
        }
    }
    // Sorting makes the signature independent of the order in which a document lists its groups
    // and transitions; without it, a mere reordering would hide a move.
    std::sort(transitions.begin(), transitions.end());
    for (const std::wstring& transition : transitions) {
        signature += transition + L'\n';
    }
    return signature;
}

// The pointers stay owned by the variant's instances and are valid as long as the document is. The
// order is that of the instances and, within each, of its services, and the service entries follow
// it.
std::vector<VService*> ServicesOf(const VVariant& variant) {
    std::vector<VService*> services;
    for (Kelmar::VDiagInstance* pInstance : variant.DiagInstances()) {
        for (const auto& pService : pInstance->Services()) {
            services.push_back(pService.get());
        }
    }
    return services;
}

// Holds one comparison's state. It keeps references to both documents and the settings, which must
// outlive it, and its collections grow as the passes run. Use an object for one Run only, since
// Run moves the entries out and the ranks and changed cells are not reset.
class VComparer {
public:
    VComparer(const VEcuDoc& oldDoc, const VEcuDoc& newDoc, const VDiffSettings& settings)
        : mOld(oldDoc), mNew(newDoc), mSettings(settings), mLanguages(CommonLanguages(oldDoc, newDoc)) {}

    std::vector<VDiffEntry> Run() {
        CompareLanguages();
        CompareGroups();
        // NEW's variants go first so that their ranks follow NEW's order; a null from OLD marks an
        // added variant. The second loop takes just those that NEW lacks, so a variant in both is
        // compared once. With A, B in OLD and C, A in NEW, the ranks become C 1, A 2, B 3.
        for (const auto& pVariant : mNew.Variants()) {
            if (Chosen(mSettings.mVariants, pVariant->Id())) {
                CompareVariant(mOld.FindVariant(pVariant->Id()), pVariant.get());
            }
        }
        for (const auto& pVariant : mOld.Variants()) {
            if (Chosen(mSettings.mVariants, pVariant->Id()) && mNew.FindVariant(pVariant->Id()) == nullptr) {
                CompareVariant(pVariant.get(), nullptr);
            }
        }
        // Both derived passes depend on what was collected above, and they run before the sort so
        // that their entries land beside the changes of the same variant and group.
        if (mSettings.mDerived) {
            CompareCells();
            CompareFindings();
        }
        // Grouped by variant and state group, each group's entries in the
        // order they were found.
        std::stable_sort(mEntries.begin(), mEntries.end(), [&](const VDiffEntry& a, const VDiffEntry& b) {
            // Compares (variant rank, group rank) pairs. An empty id ranks 0, so document-wide
            // entries come first, and within a variant those that concern no group. An entry of
            // the first variant and second group has (1, 2) and follows a plain (1, 0) entry of
            // that variant.
            return std::pair(Rank(mVariantRank, a.mVariant), Rank(mGroupRank, a.mStateGroup)) <
                   std::pair(Rank(mVariantRank, b.mVariant), Rank(mGroupRank, b.mStateGroup));
        });
        // A member is not moved implicitly on return, so without std::move the whole vector would
        // be copied.
        return std::move(mEntries);
    }

private:
    struct VServicePair {
        const VVariant* pOldVariant;
        const VVariant* pNewVariant;
        VService* pOld;
        VService* pNew;
    };

    // An empty list means no restriction. Otherwise the id must match an entry exactly, after
    // conversion to UTF-8.
    static bool Chosen(const std::vector<std::string>& ids, const std::wstring& id) {
        return ids.empty() || std::find(ids.begin(), ids.end(), Utf8(id)) != ids.end();
    }

    // Note hands out ranks from 1 up to the map's size, so 0 sorts before every noted id and size
    // + 1 after them.
    static std::size_t Rank(const std::unordered_map<std::string, std::size_t>& ranks, const std::string& id) {
        if (id.empty()) {
            return 0;
        }
        const auto found = ranks.find(id);
        return found == ranks.end() ? ranks.size() + 1 : found->second;
    }

    // emplace leaves an id that is already there alone, so the first call decides the rank and
    // repeats do not use up a number. Groups G1, G2 from NEW followed by G2, G3 from OLD get 1, 2
    // and 3.
    static void Note(std::unordered_map<std::string, std::size_t>& ranks, const std::wstring& id) {
        ranks.emplace(Utf8(id), ranks.size() + 1);
    }

    // The reference points into mEntries and may dangle after the next Add, because the vector can
    // reallocate. Callers therefore fill in the remaining fields before they add another entry.
    VDiffEntry& Add(const char* pKind, bool behavioural, std::string message) {
        VDiffEntry& entry = mEntries.emplace_back();
        entry.mKind = pKind;
        entry.mBehavioural = behavioural;
        entry.mMessage = std::move(message);
        return entry;
    }

    // An entry of a value that changed, with both values and places.
    VDiffEntry& AddChange(const char* pKind, std::string message, std::string oldValue, std::string newValue,
                          VSourceLocation oldAt, VSourceLocation newAt) {
        // Entries made here count as behavioural. The ids are not set; the caller adds them
        // through the returned reference.
        VDiffEntry& entry = Add(pKind, true, std::move(message));
        entry.mOld = std::move(oldValue);
        entry.mNew = std::move(newValue);
        entry.mOldLocation = std::move(oldAt);
        entry.mNewLocation = std::move(newAt);
        return entry;
    }

    // Ignoring texts includes ignoring names. The reverse does not hold: with mIgnoreNames alone,
    // CompareLanguages still reports.
    bool NamesIgnored() const { return mSettings.mIgnoreNames || mSettings.mIgnoreTexts; }

    // One entry per common language whose display text differs.
    template <class T>
    void CompareNames(const T& oldElement, const T& newElement, const char* pKind, const std::string& what,
                      const VDiffEntry& ids, const VSourceLocation& oldLocation, const VSourceLocation& newLocation) {
        // Works for any element whose Name() offers Get, here groups, states, variants and
        // services. Of `ids` just the variant, group, state and service ids are copied into the
        // entries, so a caller can reuse one object and change a single field between calls.
        if (NamesIgnored()) {
            return;
        }
        for (const unsigned int language : mLanguages) {
            // Each text is read with its own document's default language, which may differ between
            // OLD and NEW. A changed default can therefore show up as a changed name.
            const std::wstring_view oldText = oldElement.Name().Get(language, mOld.Languages().GetDefault().Id());
            const std::wstring_view newText = newElement.Name().Get(language, mNew.Languages().GetDefault().Id());
            if (oldText == newText) {
                continue;
            }
            // Marked as not behavioural, since a display name does not alter what a service does.
            // For language 2 the message reads `state "A" of group "G" renamed in language 2: "x"
            // → "y"`; for language 0 the words "in language" are dropped.
            VDiffEntry& entry =
                Add(pKind, false,
                    what + " renamed" + (language != 0 ? " in language " + std::to_string(language) : "") + ": " +
                        Quoted(Utf8(oldText)) + " → " + Quoted(Utf8(newText)));
            entry.mVariant = ids.mVariant;
            entry.mStateGroup = ids.mStateGroup;
            entry.mState = ids.mState;
            entry.mService = ids.mService;
            entry.mLanguage = language;
            entry.mOld = Utf8(oldText);
            entry.mNew = Utf8(newText);
            entry.mOldLocation = oldLocation;
            entry.mNewLocation = newLocation;
        }
    }

    void CompareLanguages() {
        // Languages are matched by id, so a changed name or tag under the same id is a rename,
        // while a changed id gives one removal and one addition. These entries name no variant,
        // which later makes CompareFindings check the whole document.
        if (mSettings.mIgnoreTexts) {
            return;
        }
        for (const auto& pLanguage : mNew.Languages().All()) {
            const Kelmar::VLanguage* pOld = nullptr;
            for (const auto& pCandidate : mOld.Languages().All()) {
                pOld = pCandidate->Id() == pLanguage->Id() ? pCandidate.get() : pOld;
            }
            const std::string id = std::to_string(pLanguage->Id());
            // The tag is appended only when there is one: name "Deutsch" with tag "de" gives
            // "Deutsch (de)", without a tag just "Deutsch".
            const std::string text =
                Utf8(pLanguage->Name()) + (pLanguage->Tag().empty() ? "" : " (" + Utf8(pLanguage->Tag()) + ")");
            if (pOld == nullptr) {
                VDiffEntry& entry = Add("language-added", false, "language " + id + " added: " + Quoted(text));
                entry.mLanguage = pLanguage->Id();
                entry.mNew = text;
            } else if (pOld->Name() != pLanguage->Name() || pOld->Tag() != pLanguage->Tag()) {
                const std::string oldText =
                    Utf8(pOld->Name()) + (pOld->Tag().empty() ? "" : " (" + Utf8(pOld->Tag()) + ")");
                VDiffEntry& entry = Add("language-renamed", false,
                                        "language " + id + " renamed: " + Quoted(oldText) + " → " + Quoted(text));
                entry.mLanguage = pLanguage->Id();
                entry.mOld = oldText;
                entry.mNew = text;
            }
        }
        for (const auto& pLanguage : mOld.Languages().All()) {
            bool kept = false;
            for (const auto& pCandidate : mNew.Languages().All()) {
                kept = kept || pCandidate->Id() == pLanguage->Id();
            }
            if (!kept) {
                const std::string text = Utf8(pLanguage->Name());
                VDiffEntry& entry = Add("language-removed", false,
                                        "language " + std::to_string(pLanguage->Id()) + " removed: " + Quoted(text));
                entry.mLanguage = pLanguage->Id();
                entry.mOld = text;
            }
        }
    }

    void CompareGroups() {
        // All groups are ranked before anything is compared, including those that the settings
        // leave out, so the order of entries does not depend on the selection. NEW's order leads,
        // and groups found only in OLD follow.
        for (const auto& pGroup : mNew.StateGroups()) {
            Note(mGroupRank, pGroup->Id());
        }
        for (const auto& pGroup : mOld.StateGroups()) {
            Note(mGroupRank, pGroup->Id());
        }
        for (const auto& pGroup : mNew.StateGroups()) {
            if (!Chosen(mSettings.mStateGroups, pGroup->Id())) {
                continue;
            }
            const std::string id = Utf8(pGroup->Id());
            const VStateGroup* pOld = mOld.FindStateGroup(pGroup->Id());
            // An added group gives one entry and its states are not listed one by one. A removed
            // group is treated the same way below.
            if (pOld == nullptr) {
                VDiffEntry& entry = Add("state-group-added", true, "state group " + Quoted(id) + " added");
                entry.mStateGroup = id;
                entry.mNewLocation = Where(mNew, pGroup.get());
                continue;
            }
            CompareGroup(*pOld, *pGroup);
        }
        for (const auto& pGroup : mOld.StateGroups()) {
            if (Chosen(mSettings.mStateGroups, pGroup->Id()) && mNew.FindStateGroup(pGroup->Id()) == nullptr) {
                const std::string id = Utf8(pGroup->Id());
                VDiffEntry& entry = Add("state-group-removed", true, "state group " + Quoted(id) + " removed");
                entry.mStateGroup = id;
                entry.mOldLocation = Where(mOld, pGroup.get());
            }
        }
    }

    void CompareGroup(const VStateGroup& oldGroup, const VStateGroup& newGroup) {
        const std::string groupId = Utf8(newGroup.Id());
        const VSourceLocation oldGroupAt = Where(mOld, &oldGroup);
        const VSourceLocation newGroupAt = Where(mNew, &newGroup);
        // Shared by the group's own name and those of its states. mState is still empty for the
        // first call and is overwritten for each state in the loop.
        VDiffEntry ids;
        ids.mStateGroup = groupId;
        CompareNames(oldGroup, newGroup, "state-group-renamed", "state group " + Quoted(groupId), ids, oldGroupAt,
                     newGroupAt);
        const auto& oldStates = oldGroup.States();
        const auto& newStates = newGroup.States();
        // The first state in the list is the start state. The size checks come first because
        // Begin() of an empty list must not be dereferenced. Swapping A, B to B, A gives this one
        // entry and no others; a new order behind an unchanged first state is not reported.
        if (oldStates.Size() > 0 && newStates.Size() > 0 && oldStates.Begin()->Id() != newStates.Begin()->Id()) {
            const std::string from = Utf8(oldStates.Begin()->Id());
            const std::string to = Utf8(newStates.Begin()->Id());
            AddChange("start-state-changed",
                      "state group " + Quoted(groupId) + " starts in " + Quoted(to) + ", was " + Quoted(from), from, to,
                      oldGroupAt, newGroupAt)
                .mStateGroup = groupId;
        }
        for (auto it = newStates.Begin(); it != newStates.End(); ++it) {
            const std::string id = Utf8(it->Id());
            const VState* pOld = oldStates.Find(it->Id());
            if (pOld == nullptr) {
                VDiffEntry& entry =
                    Add("state-added", true, "state " + Quoted(id) + " added to group " + Quoted(groupId));
                entry.mStateGroup = groupId;
                entry.mState = id;
                // The iterator's operator-> yields the address of the state itself, which is what
                // the source map is asked for; the address of the iterator would find nothing.
                entry.mNewLocation = FirstKnown({Where(mNew, it.operator->()), newGroupAt});
                continue;
            }
            ids.mState = id;
            CompareNames(*pOld, **it, "state-renamed", "state " + Quoted(id) + " of group " + Quoted(groupId), ids,
                         Where(mOld, pOld), Where(mNew, it.operator->()));
        }
        for (auto it = oldStates.Begin(); it != oldStates.End(); ++it) {
            if (newStates.Find(it->Id()) == nullptr) {
                const std::string id = Utf8(it->Id());
                VDiffEntry& entry =
                    Add("state-removed", true, "state " + Quoted(id) + " removed from group " + Quoted(groupId));
                entry.mStateGroup = groupId;
                entry.mState = id;
                entry.mOldLocation = Where(mOld, it.operator->());
                // The state has no place in NEW, so the entry points to the group it is now
                // missing from.
                entry.mNewLocation = newGroupAt;
            }
        }
    }

    // At least one of the two pointers must be set, as `either` dereferences whichever is there.
    // With just one set, a single entry stands for the whole variant and its services are not
    // listed.
    void CompareVariant(const VVariant* pOld, const VVariant* pNew) {
        const VVariant& either = pNew != nullptr ? *pNew : *pOld;
        // The rank is given here, in the order in which Run visits the variants, even if the
        // variant turns out to have no differences.
        Note(mVariantRank, either.Id());
        const std::string id = Utf8(either.Id());
        if (pOld == nullptr || pNew == nullptr) {
            VDiffEntry& entry = Add(pOld == nullptr ? "variant-added" : "variant-removed", true,
                                    "variant " + Quoted(id) + (pOld == nullptr ? " added" : " removed"));
            entry.mVariant = id;
            (pOld == nullptr ? entry.mNewLocation : entry.mOldLocation) =
                pOld == nullptr ? Where(mNew, pNew) : Where(mOld, pOld);
            return;
        }
        VDiffEntry ids;
        ids.mVariant = id;
        CompareNames(*pOld, *pNew, "variant-renamed", "variant " + Quoted(id), ids, Where(mOld, pOld),
                     Where(mNew, pNew));

        CompareSeenGroups(id, *pOld, *pNew);

        const std::vector<VService*> oldServices = ServicesOf(*pOld);
        const std::vector<VService*> newServices = ServicesOf(*pNew);
        // Only services whose key is missing on the other side can have moved. A service whose key
        // exists in both is compared under that key, however much else about it changed.
        std::vector<VService*> oldOnly;
        for (VService* pService : oldServices) {
            if (pNew->FindService(pService->GetNamePaths()) == nullptr) {
                oldOnly.push_back(pService);
            }
        }
        std::vector<VService*> newOnly;
        for (VService* pService : newServices) {
            if (pOld->FindService(pService->GetNamePaths()) == nullptr) {
                newOnly.push_back(pService);
            }
        }
        // A service gone from OLD whose signature exactly one new service
        // shares, and no other gone one, has moved there.
        std::unordered_map<VService*, VService*> movedTo;
        std::unordered_map<VService*, VService*> movedFrom;
        if (mSettings.mRenames && !oldOnly.empty() && !newOnly.empty()) {
            std::unordered_map<std::wstring, std::vector<VService*>> oldBySignature;
            std::unordered_map<std::wstring, std::vector<VService*>> newBySignature;
            for (VService* pService : oldOnly) {
                oldBySignature[Signature(*pService)].push_back(pService);
            }
            for (VService* pService : newOnly) {
                newBySignature[Signature(*pService)].push_back(pService);
            }
            for (const auto& [signature, olds] : oldBySignature) {
                const auto found = newBySignature.find(signature);
                // Both sides must be unique, since otherwise there is no telling which service
                // went where. If two gone services share a signature with one new one, the result
                // is two removals and one addition. Each signature fills its own map entries, so
                // the unordered walk does not affect the outcome.
                if (olds.size() == 1 && found != newBySignature.end() && found->second.size() == 1) {
                    movedTo[olds.front()] = found->second.front();
                    movedFrom[found->second.front()] = olds.front();
                }
            }
        }

        // The pairs are gathered first and compared at the end, so the additions, renames and
        // removals of a variant are entered before the detailed changes of its services.
        std::vector<std::pair<VService*, VService*>> pairs;
        for (VService* pService : newServices) {
            const std::string key = Utf8(pService->GetNamePaths());
            VService* pOldService = pOld->FindService(pService->GetNamePaths());
            if (pOldService == nullptr) {
                const auto found = movedFrom.find(pService);
                if (found == movedFrom.end()) {
                    VDiffEntry& entry =
                        Add("service-added", true,
                            "service " + Quoted(key) + " added (request " + RequestText(*pService) + ")");
                    entry.mVariant = id;
                    entry.mService = key;
                    entry.mNew = RequestText(*pService);
                    entry.mNewLocation = FirstKnown({Where(mNew, pService), Where(mNew, pNew)});
                    continue;
                }
                pOldService = found->second;
                const std::string oldKey = Utf8(pOldService->GetNamePaths());
                // A rename is not behavioural by itself. The pair still goes into `pairs`, so
                // differences outside the signature, such as preconditions, are reported too,
                // under the new key.
                VDiffEntry& entry =
                    Add("service-renamed", false, "service " + Quoted(oldKey) + " renamed to " + Quoted(key));
                entry.mVariant = id;
                entry.mService = key;
                entry.mOldService = oldKey;
                entry.mOld = oldKey;
                entry.mNew = key;
                entry.mOldLocation = Where(mOld, pOldService);
                entry.mNewLocation = Where(mNew, pService);
                // CompareCells and FindingKey read this map to line up OLD's rows and findings
                // with NEW's keys. Without it, a rename would drop the service's cells from the
                // comparison and report its findings as both gone and new.
                mOldKeyToNew[id][oldKey] = key;
            }
            pairs.emplace_back(pOldService, pService);
        }
        for (VService* pService : oldOnly) {
            // A moved service is also in oldOnly, so without this test it would be reported as
            // renamed and as removed.
            if (movedTo.count(pService) == 0) {
                const std::string key = Utf8(pService->GetNamePaths());
                VDiffEntry& entry = Add("service-removed", true, "service " + Quoted(key) + " removed");
                entry.mVariant = id;
                entry.mService = key;
                entry.mOld = RequestText(*pService);
                entry.mOldLocation = Where(mOld, pService);
                entry.mNewLocation = Where(mNew, pNew);
            }
        }
        for (const auto& [pOldService, pNewService] : pairs) {
            CompareService(id, *pOldService, *pNewService);
        }
    }

    // The groups each version of the variant sees, among those both
    // documents have (a group added or removed is reported as such).
    void CompareSeenGroups(const std::string& variantId, const VVariant& oldVariant, const VVariant& newVariant) {
        for (const auto& pGroup : mNew.StateGroups()) {
            const VStateGroup* pOldGroup = mOld.FindStateGroup(pGroup->Id());
            if (pOldGroup == nullptr || !Chosen(mSettings.mStateGroups, pGroup->Id())) {
                continue;
            }
            // Each variant is asked about the group object of its own document; the two objects
            // share no more than their id.
            const bool before = oldVariant.SeesStateGroup(*pOldGroup);
            const bool after = newVariant.SeesStateGroup(*pGroup);
            if (before == after) {
                continue;
            }
            const std::string groupId = Utf8(pGroup->Id());
            VDiffEntry& entry = Add(after ? "variant-group-added" : "variant-group-removed", true,
                                    "variant " + Quoted(variantId) + (after ? " now sees" : " no longer sees") +
                                        " state group " + Quoted(groupId));
            entry.mVariant = variantId;
            entry.mStateGroup = groupId;
            entry.mOldLocation = Where(mOld, &oldVariant);
            entry.mNewLocation = Where(mNew, &newVariant);
        }
    }

    // `key` is NEW's key even for a moved service, so its entries and changed cells carry one
    // name. Location lookups, in contrast, use the service object of the document concerned.
    void CompareService(const std::string& variantId, VService& oldService, VService& newService) {
        const std::string key = Utf8(newService.GetNamePaths());
        const VSourceLocation oldAt = Where(mOld, &oldService);
        const VSourceLocation newAt = Where(mNew, &newService);
        VDiffEntry ids;
        ids.mVariant = variantId;
        ids.mService = key;
        CompareNames(oldService, newService, "service-name-changed", "service " + Quoted(key), ids, oldAt, newAt);
        const std::string oldRequest = RequestText(oldService);
        const std::string newRequest = RequestText(newService);
        // Compares the request texts as RequestText renders them, so any cause of other bytes is
        // caught. The place given is the protocol service within the service if that is known,
        // else the service.
        if (oldRequest != newRequest) {
            VDiffEntry& entry = AddChange(
                "request-changed",
                "service " + Quoted(key) + " sends " + Quoted(newRequest) + ", was " + Quoted(oldRequest), oldRequest,
                newRequest,
                FirstKnown({Where(mOld, &oldService, &oldService.DiagClassServiceTemplate().ProtocolService()), oldAt}),
                FirstKnown(
                    {Where(mNew, &newService, &newService.DiagClassServiceTemplate().ProtocolService()), newAt}));
            entry.mVariant = variantId;
            entry.mService = key;
        }
        // Activation belongs to the instance, but it is reported per service: switching off an
        // instance with three services that both versions have gives three entries.
        const bool oldOn = oldService.DiagInstance().IsActivated();
        const bool newOn = newService.DiagInstance().IsActivated();
        if (oldOn != newOn) {
            VDiffEntry& entry = AddChange("activation-changed",
                                          "service " + Quoted(key) + (newOn ? " switched on" : " switched off") +
                                              " (its instance " + Quoted(Utf8(newService.DiagInstance().Id())) +
                                              (newOn ? " is activated)" : " is not activated)"),
                                          oldOn ? "activated" : "not activated", newOn ? "activated" : "not activated",
                                          FirstKnown({Where(mOld, &oldService.DiagInstance()), oldAt}),
                                          FirstKnown({Where(mNew, &newService.DiagInstance()), newAt}));
            entry.mVariant = variantId;
            entry.mService = key;
        }
        // The groups either version names, in NEW's order of groups.
        std::vector<const VStateGroup*> groups;
        // Limited to chosen groups that both documents have and at least one version of the
        // service names. Without a manager on either side there are no transitions to compare and
        // the service may run everywhere in both versions.
        for (const auto& pGroup : mNew.StateGroups()) {
            const VStateGroup* pOldGroup = mOld.FindStateGroup(pGroup->Id());
            if (pOldGroup != nullptr && Chosen(mSettings.mStateGroups, pGroup->Id()) &&
                (ManagerFor(oldService, pGroup->Id()) != nullptr || ManagerFor(newService, pGroup->Id()) != nullptr)) {
                groups.push_back(pGroup.get());
            }
        }
        for (const VStateGroup* pGroup : groups) {
            // Dereferencing OLD's group is fine here, because the loop above took in only groups
            // that were found in OLD.
            CompareInGroup(variantId, key, oldService, newService, *mOld.FindStateGroup(pGroup->Id()), *pGroup, oldAt,
                           newAt);
        }
    }

    // Compares transitions, then alternative transitions, then preconditions of one service in one
    // group. Either manager may be null, which the helpers read as no transitions and no
    // restriction, so a service that starts or stops naming the group needs no case of its own.
    void CompareInGroup(const std::string& variantId, const std::string& key, VService& oldService,
                        VService& newService, const VStateGroup& oldGroup, const VStateGroup& newGroup,
                        const VSourceLocation& oldAt, const VSourceLocation& newAt) {
        const std::string groupId = Utf8(newGroup.Id());
        const VStateManager* pOldManager = ManagerFor(oldService, newGroup.Id());
        const VStateManager* pNewManager = ManagerFor(newService, newGroup.Id());
        bool changed = false;
        // Every entry of this method is made here, so `changed` ends up true exactly when
        // something was reported. An entry added by calling Add directly would leave the service
        // out of the matrix comparison.
        const auto entryAt = [&](const char* pKind, std::string message, const std::string& from) -> VDiffEntry& {
            changed = true;
            VDiffEntry& entry = Add(pKind, true, std::move(message));
            entry.mVariant = variantId;
            entry.mStateGroup = groupId;
            entry.mService = key;
            entry.mState = from;
            return entry;
        };
        const std::string where = "service " + Quoted(key) + " in group " + Quoted(groupId);

        const VTargets oldTargets = TargetsOf(pOldManager);
        const VTargets newTargets = TargetsOf(pNewManager);
        // Matches by source state. With A → B in OLD and A → C, B → A in NEW, this loop reports A
        // as retargeted from B to C and B → A as added; a source that only OLD has is left to the
        // next loop. The maps are sorted, so entries follow the state ids and not the group's
        // order.
        for (const auto& [from, pTo] : newTargets) {
            const std::string fromId = Utf8(from);
            const std::string toId = Utf8(pTo->Id());
            const auto found = oldTargets.find(from);
            if (found == oldTargets.end()) {
                VDiffEntry& entry =
                    entryAt("transition-added",
                            where + ": transition " + Quoted(fromId) + " → " + Quoted(toId) + " added", fromId);
                entry.mNew = toId;
                // The transition's place is recorded under its manager and source state. That
                // state has to be taken from the matching version of the group, since the lookup
                // goes by address.
                entry.mNewLocation = FirstKnown({Where(mNew, pNewManager, StateIn(newGroup, from)), newAt});
            } else if (found->second->Id() != pTo->Id()) {
                const std::string oldTo = Utf8(found->second->Id());
                VDiffEntry& entry =
                    entryAt("transition-retargeted",
                            where + ": from " + Quoted(fromId) + " leads to " + Quoted(toId) + ", was " + Quoted(oldTo),
                            fromId);
                entry.mOld = oldTo;
                entry.mNew = toId;
                entry.mOldLocation = FirstKnown({Where(mOld, pOldManager, StateIn(oldGroup, from)), oldAt});
                entry.mNewLocation = FirstKnown({Where(mNew, pNewManager, StateIn(newGroup, from)), newAt});
            }
        }
        for (const auto& [from, pTo] : oldTargets) {
            if (newTargets.count(from) == 0) {
                const std::string fromId = Utf8(from);
                const std::string toId = Utf8(pTo->Id());
                VDiffEntry& entry =
                    entryAt("transition-removed",
                            where + ": transition " + Quoted(fromId) + " → " + Quoted(toId) + " removed", fromId);
                entry.mOld = toId;
                entry.mOldLocation = FirstKnown({Where(mOld, pOldManager, StateIn(oldGroup, from)), oldAt});
                // A removed transition has no place of its own in NEW, so the service stands in
                // for it.
                entry.mNewLocation = newAt;
            }
        }

        const VAlternatives oldAlternatives = AlternativesOf(pOldManager);
        const VAlternatives newAlternatives = AlternativesOf(pNewManager);
        // Runs one body for both directions: what is in the first map but not in the second was
        // added in the first pass and removed in the second. The tuples hold pointers, so the maps
        // are not copied.
        for (const auto& [pKind, pMine, pTheirs, gained] :
             {std::tuple{"alternative-transition-added", &newAlternatives, &oldAlternatives, true},
              std::tuple{"alternative-transition-removed", &oldAlternatives, &newAlternatives, false}}) {
            for (const auto& [ends, reason] : *pMine) {
                if (pTheirs->count(ends) != 0) {
                    continue;
                }
                const std::string fromId = Utf8(ends.first);
                const std::string toId = Utf8(ends.second);
                VDiffEntry& entry =
                    entryAt(pKind,
                            where + ": alternative transition " + Quoted(fromId) + " → " + Quoted(toId) +
                                (reason.empty() ? "" : " (" + Utf8(reason) + ")") + (gained ? " added" : " removed"),
                            fromId);
                (gained ? entry.mNew : entry.mOld) = toId;
                if (gained) {
                    entry.mNewLocation = newAt;
                } else {
                    entry.mOldLocation = oldAt;
                    entry.mNewLocation = newAt;
                }
            }
        }

        // Preconditions over the states both versions of the group have:
        // a state added to a group is reported once, as a state.
        std::vector<std::string> widened;
        std::vector<std::string> narrowed;
        // Each version is asked with its own state object. If a service could run in A and B and
        // now runs in B and C, the result is widened {C} and narrowed {A}, two entries. The state
        // lists keep the order of NEW's group.
        for (auto it = newGroup.States().Begin(); it != newGroup.States().End(); ++it) {
            VState* pOldState = oldGroup.States().Find(it->Id());
            if (pOldState == nullptr) {
                continue;
            }
            const bool before = MayRun(pOldManager, *pOldState);
            const bool after = MayRun(pNewManager, **it);
            if (before != after) {
                (after ? widened : narrowed).push_back(Utf8(it->Id()));
            }
        }
        const auto list = [](const std::vector<std::string>& states) {
            std::string text;
            for (const std::string& state : states) {
                text += (text.empty() ? "" : ", ") + Quoted(state);
            }
            return text;
        };
        const auto preconditionsAt = [&](const VEcuDoc& doc, const VStateManager* pManager,
                                         const VSourceLocation& serviceAt) {
            // Points to the first precondition as the place for the whole list. Without a manager
            // or any precondition, which is the case when a restriction was dropped or has just
            // been introduced on the other side, the service's place is used.
            if (pManager != nullptr && !pManager->Preconditions().empty()) {
                return FirstKnown({Where(doc, pManager, pManager->Preconditions().front()), serviceAt});
            }
            return serviceAt;
        };
        if (!widened.empty()) {
            // mState stays empty because the entry concerns a set of states, which mStates holds.
            VDiffEntry& entry = entryAt("precondition-widened", where + " may now run in " + list(widened), "");
            entry.mStates = widened;
            entry.mOldLocation = preconditionsAt(mOld, pOldManager, oldAt);
            entry.mNewLocation = preconditionsAt(mNew, pNewManager, newAt);
        }
        if (!narrowed.empty()) {
            VDiffEntry& entry = entryAt("precondition-narrowed", where + " may no longer run in " + list(narrowed), "");
            entry.mStates = narrowed;
            entry.mOldLocation = preconditionsAt(mOld, pOldManager, oldAt);
            entry.mNewLocation = preconditionsAt(mNew, pNewManager, newAt);
        }
        if (changed) {
            // Marks the cells as candidates only. An alternative transition also leads here, yet
            // CompareCells adds an entry only if the permission to run or the plain target
            // differs.
            mChangedCells[variantId][groupId].insert(key);
        }
    }

    static VState* StateIn(const VStateGroup& group, const std::wstring& id) { return group.States().Find(id); }

    // The requested language is used only where the document declares it, and 0 requests none.
    // OLD's and NEW's tables may thus be built in different languages, which does not disturb the
    // comparison, since cells are matched and compared by ids.
    unsigned int LanguageOf(const VEcuDoc& doc) const {
        for (const auto& pLanguage : doc.Languages().All()) {
            if (mSettings.mLanguage != 0 && pLanguage->Id() == mSettings.mLanguage) {
                return mSettings.mLanguage;
            }
        }
        return doc.Languages().GetDefault().Id();
    }

    // The cells of the services whose transitions or preconditions changed,
    // in the states both versions of the group have.
    void CompareCells() {
        for (const auto& [variantId, groups] : mChangedCells) {
            const VVariant* pOldVariant = FindVariant(mOld, variantId);
            const VVariant* pNewVariant = FindVariant(mNew, variantId);
            if (pOldVariant == nullptr || pNewVariant == nullptr) {
                continue;
            }
            // The two lists are filled in step, so the same index means the same group. OLD's
            // group is found, because only groups that both documents have are recorded in
            // mChangedCells.
            std::vector<const VStateGroup*> oldGroups;
            std::vector<const VStateGroup*> newGroups;
            for (const auto& pGroup : mNew.StateGroups()) {
                if (groups.count(Utf8(pGroup->Id())) != 0) {
                    newGroups.push_back(pGroup.get());
                    oldGroups.push_back(mOld.FindStateGroup(pGroup->Id()));
                }
            }
            const NMatrix::VTable oldTable = NMatrix::Build(*pOldVariant, oldGroups, LanguageOf(mOld));
            const NMatrix::VTable newTable = NMatrix::Build(*pNewVariant, newGroups, LanguageOf(mNew));
            // operator[] creates an empty map for a variant without renames, so the lookups below
            // need no special case.
            const auto& renamed = mOldKeyToNew[variantId];
            std::unordered_map<std::string, std::string> newToOld;
            for (const auto& [oldKey, newKey] : renamed) {
                newToOld[newKey] = oldKey;
            }
            std::unordered_map<std::string, const NMatrix::VRow*> oldRows;
            for (const NMatrix::VClass& diagClass : oldTable.mClasses) {
                for (const NMatrix::VRow& row : diagClass.mRows) {
                    const auto found = renamed.find(row.mKey);
                    // Files each OLD row under the key that NEW uses: with "a" renamed to "b", the
                    // row of "a" is found under "b". This cannot overwrite another row, because a
                    // service counts as moved only if OLD has none with its new key. The pointers
                    // lead into oldTable, which lives until the end of this round.
                    oldRows[found == renamed.end() ? row.mKey : found->second] = &row;
                }
            }
            // Column of each (group, state) in the old table.
            std::map<std::pair<std::string, std::string>, std::size_t> oldColumns;
            // A row's cells run through all groups and their states in one sequence. With three
            // states in the first group and two in the second, the last state of the second group
            // has column 4.
            std::size_t column = 0;
            for (const NMatrix::VGroup& group : oldTable.mGroups) {
                for (const NMatrix::VState& state : group.mStates) {
                    oldColumns[{group.mId, state.mId}] = column++;
                }
            }
            for (const NMatrix::VClass& diagClass : newTable.mClasses) {
                for (const NMatrix::VRow& row : diagClass.mRows) {
                    const auto oldRow = oldRows.find(row.mKey);
                    // A service without a row in OLD is new and has its own entry already, so its
                    // cells are not listed.
                    if (oldRow == oldRows.end()) {
                        continue;
                    }
                    std::size_t newColumn = 0;
                    for (const NMatrix::VGroup& group : newTable.mGroups) {
                        // The table holds every group that changed for some service, so each row
                        // must still be checked for whether this service changed in this group.
                        const bool serviceChanged = groups.at(group.mId).count(row.mKey) != 0;
                        for (const NMatrix::VState& state : group.mStates) {
                            // The column has to advance before any `continue` below; otherwise
                            // each skipped state would shift the remaining cells of the row.
                            const NMatrix::VCell& cell = row.mCells[newColumn++];
                            const auto found = oldColumns.find({group.mId, state.mId});
                            if (!serviceChanged || found == oldColumns.end()) {
                                continue;
                            }
                            const NMatrix::VCell& oldCell = oldRow->second->mCells[found->second];
                            const std::string oldTo = oldCell.pTo != nullptr ? oldCell.pTo->mId : "";
                            const std::string newTo = cell.pTo != nullptr ? cell.pTo->mId : "";
                            // Targets are compared by id, as the two tables refer to states of
                            // different documents whose pointers would never match. An empty id
                            // stands for no target.
                            if (oldCell.mMayRun == cell.mMayRun && oldTo == newTo) {
                                continue;
                            }
                            VDiffEntry& entry =
                                Add("matrix-cell-changed", true,
                                    "matrix: service " + Quoted(row.mKey) + " in state " + Quoted(state.mId) +
                                        " of group " + Quoted(group.mId) + ": " + NMatrix::CellText(cell) + ", was " +
                                        NMatrix::CellText(oldCell));
                            entry.mVariant = variantId;
                            entry.mStateGroup = group.mId;
                            entry.mService = row.mKey;
                            entry.mState = state.mId;
                            entry.mOld = NMatrix::CellText(oldCell);
                            entry.mNew = NMatrix::CellText(cell);
                            // A cell stands where its service does.
                            const auto oldKey = newToOld.find(row.mKey);
                            entry.mOldLocation =
                                ServiceAt(mOld, *pOldVariant, oldKey == newToOld.end() ? row.mKey : oldKey->second);
                            entry.mNewLocation = ServiceAt(mNew, *pNewVariant, row.mKey);
                        }
                    }
                }
            }
        }
    }

    // Keys are kept as UTF-8 in the entries and tables but looked up as wide text, hence the
    // conversion. An unknown key gives an empty location.
    static VSourceLocation ServiceAt(const VEcuDoc& doc, const VVariant& variant, const std::string& key) {
        const VService* pService = variant.FindService(NPlatform::WideFromUtf8(key));
        return pService == nullptr ? VSourceLocation() : Where(doc, pService);
    }

    static const VVariant* FindVariant(const VEcuDoc& doc, const std::string& id) {
        for (const auto& pVariant : doc.Variants()) {
            if (Utf8(pVariant->Id()) == id) {
                return pVariant.get();
            }
        }
        return nullptr;
    }

    // Findings are asked for per variant: each names one or none.
    static std::string VariantOf(const VFinding& finding) {
        return finding.mVariants.empty() ? std::string() : finding.mVariants.front();
    }

    // What tells a finding apart from others across the two versions: its
    // rule and the ids it names (old service keys as NEW calls them).
    std::string FindingKey(const VFinding& finding, bool old) const {
        const std::string variant = VariantOf(finding);
        // Rule R in variant V and group G, with states A and B and service s, gives R, V, G, A, B,
        // a different separator, then s. Severity is not part of the key, and the message only in
        // the case below, so a finding that is merely worded differently or carries other numbers
        // still counts as the same.
        std::string key = finding.mRule + '\x1F' + variant + '\x1F' + finding.mStateGroup;
        for (const std::string& state : finding.mStates) {
            key += '\x1F' + state;
        }
        // Keeps states and services apart, so that a state and a service with the same text do not
        // lead to equal keys.
        key += '\x1E';
        const auto renamed = mOldKeyToNew.find(variant);
        for (const std::string& service : finding.mServices) {
            std::string name = service;
            // Only OLD's findings are translated. If "a" was renamed to "b", OLD's finding on "a"
            // gets the same key as NEW's finding on "b", and neither is reported.
            if (old && renamed != mOldKeyToNew.end()) {
                const auto found = renamed->second.find(service);
                name = found == renamed->second.end() ? service : found->second;
            }
            key += '\x1F' + name;
        }
        // Without states or services the rule, variant and group may be shared by several
        // different findings, so here the message has to tell them apart.
        if (finding.mStates.empty() && finding.mServices.empty()) {
            key += '\x1D' + finding.mMessage;
        }
        return key;
    }

    // The findings of the variants in `variants`, or of every variant when
    // `everyVariant`.
    std::vector<VFinding> FindingsOf(const VEcuDoc& doc, const std::set<std::string>& variants,
                                     bool everyVariant) const {
        // Asking per variant gives findings that name one variant at most, which VariantOf and
        // FindingKey rely on. A finding shared by several variants would otherwise be compared
        // under the first one only.
        VCheckConfig perVariant;
        perVariant.mPerVariant = true;
        std::vector<VFinding> findings;
        if (everyVariant) {
            findings = NCheckRules::Check(doc, nullptr, nullptr, perVariant);
        } else {
            for (const std::string& id : variants) {
                // A variant that this document lacks is passed over. An added variant thus
                // contributes findings from NEW alone, and these are reported as new.
                if (const VVariant* pVariant = FindVariant(doc, id)) {
                    std::vector<VFinding> more = NCheckRules::Check(doc, pVariant, nullptr, perVariant);
                    findings.insert(findings.end(), std::make_move_iterator(more.begin()),
                                    std::make_move_iterator(more.end()));
                }
            }
        }
        // A plain loop: Clang names a lambda passed to a library template by
        // its absolute source path, which then stands in the binary.
        std::vector<VFinding> kept;
        kept.reserve(findings.size());
        for (VFinding& finding : findings) {
            // The check ran over all state groups, so the settings are applied to its results
            // here. Findings that name no variant or no group pass, because IsOutside treats an
            // empty id as not restricted.
            if (!IsOutside(mSettings.mVariants, VariantOf(finding)) &&
                !IsOutside(mSettings.mStateGroups, finding.mStateGroup)) {
                kept.push_back(std::move(finding));
            }
        }
        return kept;
    }

    // True when `ids` restricts the comparison and `id` is not among them.
    static bool IsOutside(const std::vector<std::string>& ids, const std::string& id) {
        // Differs from Chosen in the empty id, which counts as inside here: a finding on the
        // document as a whole is kept even when the comparison is limited to some variants.
        return !ids.empty() && !id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end();
    }

    // A variant's findings follow from the variant and the document's
    // groups and languages: only the variants with changes are checked, every
    // one when the document's own part changed.
    void CompareFindings() {
        std::set<std::string> changed;
        bool everyVariant = false;
        // An entry without a variant, such as a renamed language or an added group, may affect
        // findings anywhere, so it switches to checking all variants. If the entries concern
        // variants A and B alone, only those two are checked. The empty id enters the set only
        // together with everyVariant, and then the set is not read.
        for (const VDiffEntry& entry : mEntries) {
            everyVariant = everyVariant || entry.mVariant.empty();
            changed.insert(entry.mVariant);
        }
        // Without any difference so far there is nothing that findings could follow from, so the
        // checks are not run at all.
        if (mEntries.empty()) {
            return;
        }
        const std::vector<VFinding> oldFindings = FindingsOf(mOld, changed, everyVariant);
        const std::vector<VFinding> newFindings = FindingsOf(mNew, changed, everyVariant);
        // Findings are matched by count, because several can share one key. With two in OLD and
        // three in NEW, the first two of NEW use up OLD's count and the third is reported as new;
        // in the other direction the three cover both of OLD's, so none is gone.
        std::unordered_map<std::string, std::size_t> oldCount;
        std::unordered_map<std::string, std::size_t> newCount;
        for (const VFinding& finding : oldFindings) {
            ++oldCount[FindingKey(finding, true)];
        }
        for (const VFinding& finding : newFindings) {
            ++newCount[FindingKey(finding, false)];
        }
        const auto report = [&](const VFinding& finding, bool isNew) {
            // Fills only the side on which the finding exists: its rule id and its place go to NEW
            // for a new finding and to OLD for one that is gone. mState and mService hold the
            // first id named, while mStates keeps the full list of states.
            VDiffEntry& entry = Add(isNew ? "finding-new" : "finding-gone", true,
                                    std::string(isNew ? "new finding: " : "finding gone: ") +
                                        NCheckOutput::SeverityName(finding.mSeverity) + ": " + finding.mMessage + " [" +
                                        finding.mRule + "]");
            entry.mVariant = VariantOf(finding);
            entry.mStateGroup = finding.mStateGroup;
            entry.mState = finding.mStates.empty() ? "" : finding.mStates.front();
            entry.mService = finding.mServices.empty() ? "" : finding.mServices.front();
            entry.mStates = finding.mStates;
            (isNew ? entry.mNew : entry.mOld) = finding.mRule;
            (isNew ? entry.mNewLocation : entry.mOldLocation) = finding.mLocation;
        };
        for (const VFinding& finding : newFindings) {
            // operator[] yields 0 for a key that the other version never had, so such a finding is
            // reported at once.
            std::size_t& left = oldCount[FindingKey(finding, false)];
            if (left > 0) {
                --left;
            } else {
                report(finding, true);
            }
        }
        for (const VFinding& finding : oldFindings) {
            std::size_t& left = newCount[FindingKey(finding, true)];
            if (left > 0) {
                --left;
            } else {
                report(finding, false);
            }
        }
    }

    const VEcuDoc& mOld;
    const VEcuDoc& mNew;
    const VDiffSettings& mSettings;
    const std::vector<unsigned int> mLanguages;
    std::vector<VDiffEntry> mEntries;
    std::unordered_map<std::string, std::size_t> mVariantRank;
    std::unordered_map<std::string, std::size_t> mGroupRank;
    // Per variant, a renamed service's old key to its new one.
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> mOldKeyToNew;
    // Per variant and group, the services whose cells may differ.
    std::map<std::string, std::map<std::string, std::set<std::string>>> mChangedCells;
};

}  // namespace

const std::vector<VKindInfo>& Kinds() {
    return kKinds;
}

std::vector<VDiffEntry> Compare(const Kelmar::VEcuDoc& oldDoc, const Kelmar::VEcuDoc& newDoc,
                                const VDiffSettings& settings) {
    // A fresh comparer for each call keeps ranks, renames and changed cells of one comparison out
    // of the next. The returned entries hold their own strings and locations.
    return VComparer(oldDoc, newDoc, settings).Run();
}

// Generates the request with the instance's static value, or with 0 if it has none, and returns it
// as text. Both the request comparison and Signature use this result, so a change to its form
// affects what counts as a changed request and as a moved service alike.
std::string RequestText(Kelmar::VService& service) {
    Kelmar::VDiagInstance& instance = service.DiagInstance();
    Kelmar::VOpGenerateServiceAbstractVisitor generator(instance);
    const Kelmar::VStaticValue* pStaticValue = instance.GetStaticValue();
    // Generate has to run before GetReqStr, which reads the result out of the generator.
    generator.Generate(pStaticValue != nullptr ? pStaticValue->GetStaticValue() : 0,
                       service.DiagClassServiceTemplate().ProtocolService());
    return Utf8(generator.GetReqStr());
}

// Leaves out changes of display names and languages and mere service renames. It counts entries
// and not causes: a retargeted transition can add a matrix cell and findings of its own, so one
// edit may count several times when derived entries are on.
std::size_t BehaviouralCount(const std::vector<VDiffEntry>& entries) {
    return static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(), [](const VDiffEntry& entry) { return entry.mBehavioural; }));
}

}  // namespace NDescriptionDiff
