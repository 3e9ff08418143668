// What changed between two loaded descriptions: the elements matched by id
// (variants, state groups, states; services by key, languages by id), each
// difference an entry of a stable kind with the ids involved, the old and new
// values and the places in both files; then what follows from them, the
// availability matrix cells and the check findings that differ.
#pragma once

#include <string>
#include <vector>

#include "model/Kelmar.h"

namespace NDescriptionDiff {

struct VDiffSettings {
    std::vector<std::string> mVariants;     // ids; empty: every variant of either file
    std::vector<std::string> mStateGroups;  // ids; empty: every group of either file
    bool mIgnoreNames = false;              // display names of elements
    bool mIgnoreTexts = false;              // display names and the languages' own names and tags
    bool mRenames = true;                   // a service moved to another key is one entry, not two
    bool mDerived = true;                   // matrix cells and check findings
    // The language of the names in matrix cells; 0, or one a document does
    // not have: that document's default.
    unsigned int mLanguage = 0;
};

struct VDiffEntry {
    std::string mKind;  // stable identifier, such as "transition-retargeted"
    // Whether the ECU behaves differently: false for names, texts and keys.
    bool mBehavioural = true;
    std::string mVariant;                  // id; empty for what belongs to the document
    std::string mStateGroup;               // id; empty when it concerns no one group
    std::string mState;                    // id of the state concerned (a transition's or a cell's source)
    std::string mService;                  // key; for a renamed service its new key
    std::string mOldService;               // a renamed service's old key
    unsigned int mLanguage = 0;            // a changed display name's language
    std::string mOld;                      // value in OLD; empty when it has none
    std::string mNew;                      // value in NEW
    std::vector<std::string> mStates;      // precondition states added or removed, in the group's order
    std::string mMessage;                  // UTF-8, one line
    Kelmar::VSourceLocation mOldLocation;  // mFile empty: none known
    Kelmar::VSourceLocation mNewLocation;
    // JSON: the lines on which the locations' pointers' values begin; 0 when
    // not known.
    std::size_t mOldPointerLine = 0;
    std::size_t mNewPointerLine = 0;
};

struct VKindInfo {
    const char* pKind;
    const char* pSummary;
};

// Every kind of entry, with what it reports.
const std::vector<VKindInfo>& Kinds();

// The entries in the order of the output: the document's own (languages,
// state groups and their states) first, then variant by variant (NEW's order,
// then the removed ones) the variant's, its services' and per state group its
// transitions and preconditions, then the derived entries. Ids in `settings`
// that neither document has are the caller's to refuse.
std::vector<VDiffEntry> Compare(const Kelmar::VEcuDoc& oldDoc, const Kelmar::VEcuDoc& newDoc,
                                const VDiffSettings& settings);

// A service's request bytes as upper-case hex separated by blanks ("10 03"),
// as the charts label its edges.
std::string RequestText(Kelmar::VService& service);

// How many of the entries are behavioural.
std::size_t BehaviouralCount(const std::vector<VDiffEntry>& entries);

}  // namespace NDescriptionDiff
