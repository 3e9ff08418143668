/*
 * Loads a description, resolves the chosen variant, state groups and language against it, and
 * writes the matrix built from them. The groups are kept as plain pointers, so pDoc has to stay
 * alive until the matrix is built.
 */
#include "tools/cli/matrix/MatrixCommand.h"

#include "tools/cli/common/Document.h"
#include "tools/cli/common/ExitStatus.h"
#include "tools/cli/review/Matrix.h"

namespace NMatrixCommand {

int Run(const VMatrixOptions& options, std::ostream& out, std::ostream& err) {
    const std::unique_ptr<Kelmar::VEcuDoc> pDoc = NDocument::Load(options.mFile, Kelmar::VLoadLimits(), err);
    const Kelmar::VVariant& variant = NDocument::ChooseVariant(*pDoc, options.mVariant);
    std::vector<const Kelmar::VStateGroup*> groups;
    for (const std::string& id : options.mStateGroups) {
        const Kelmar::VStateGroup& group = NDocument::ChooseStateGroup(*pDoc, id);
        NDocument::RequireSeen(variant, group, "--state-group");
        groups.push_back(&group);
    }
    // Without chosen ids the variant's own groups are taken, in its order; chosen ones keep the
    // order of mStateGroups.
    if (options.mStateGroups.empty()) {
        for (const Kelmar::VStateGroup* pGroup : variant.StateGroups()) {
            groups.push_back(pGroup);
        }
    }
    const unsigned int language = NDocument::ChooseLanguage(*pDoc, options.mLanguage);
    NMatrix::Write(NMatrix::Build(variant, groups, language), options, out);
    return NExitStatus::Success;
}

}  // namespace NMatrixCommand
