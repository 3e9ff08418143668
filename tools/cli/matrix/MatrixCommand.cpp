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
        groups.push_back(&NDocument::ChooseStateGroup(*pDoc, id));
    }
    if (options.mStateGroups.empty()) {
        for (const auto& pGroup : pDoc->StateGroups()) {
            groups.push_back(pGroup.get());
        }
    }
    const unsigned int language = NDocument::ChooseLanguage(*pDoc, options.mLanguage);
    NMatrix::Write(NMatrix::Build(variant, groups, language), options.mFormat, out);
    return NExitStatus::Success;
}

}  // namespace NMatrixCommand
