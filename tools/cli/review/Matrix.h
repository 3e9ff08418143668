// The service availability matrix of one variant: a row per service,
// grouped by diagnostic class, a column per state of the chosen state
// groups; each cell says whether the service may run in that state and,
// where it changes the group's state from there, to which.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "model/Kelmar.h"
#include "tools/cli/options/MatrixOptions.h"

namespace NMatrix {

struct VState {
    std::string mId;
    std::string mName;
};

struct VGroup {
    std::string mId;
    std::string mName;
    std::vector<VState> mStates;
};

struct VCell {
    bool mMayRun = true;
    const VState* pTo = nullptr;  // the state it leads to from here, if any
    // Further states it may lead to from here (its alternative transitions).
    std::vector<const VState*> mAlternatives;
};

struct VRow {
    std::string mKey;
    std::string mName;
    std::string mRequest;  // hex bytes ("10 03"), empty without
    bool mActivated = true;
    std::vector<VCell> mCells;  // one per state, group by group
};

struct VClass {
    std::string mId;
    std::string mName;
    std::vector<VRow> mRows;
};

// Cells point into the table's own groups: a table is moved, never copied.
struct VTable {
    VTable() = default;
    VTable(const VTable&) = delete;
    VTable& operator=(const VTable&) = delete;
    VTable(VTable&&) = default;
    VTable& operator=(VTable&&) = default;

    std::string mVariantId;
    std::string mVariantName;
    std::vector<VGroup> mGroups;
    std::vector<VClass> mClasses;
};

// Every service of the variant's instances, activated or not, against the
// states of `groups`, names in `language`. Texts are UTF-8 with control
// characters written as \xHH.
VTable Build(const Kelmar::VVariant& variant, const std::vector<const Kelmar::VStateGroup*>& groups,
             unsigned int language);

// The cell as every format shows it: "✓" may run, "✗" may not, "→ NAME" may
// run and leads to that state ("✗ → NAME" where it leads there though it
// may not run), "→ NAME | OTHER" where an alternative transition may lead
// elsewhere.
std::string CellText(const VCell& cell);

// The matrix in the options' format: text wrapped into blocks of columns
// that fit mWidth (0: no limit), transposed on request; JSON compact unless
// mPretty, written row by row.
void Write(const VTable& table, const VMatrixOptions& options, std::ostream& out);

}  // namespace NMatrix
