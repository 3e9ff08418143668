#include "tools/cli/check/CheckCommand.h"

#include "tools/cli/Document.h"
#include "tools/cli/ExitStatus.h"
#include "tools/cli/check/CheckOutput.h"
#include "tools/cli/check/CheckRules.h"

namespace NCheckCommand {

int Run(const VCheckOptions& options, std::ostream& out, std::ostream& err) {
    Kelmar::VLoadOptions load;
    load.sourceLocations = true;
    const std::unique_ptr<Kelmar::VEcuDoc> pDoc = NDocument::Load(options.mFile, err, nullptr, load);
    const Kelmar::VVariant* pVariant =
        options.mVariant.empty() ? nullptr : &NDocument::ChooseVariant(*pDoc, options.mVariant);
    const Kelmar::VStateGroup* pGroup =
        options.mStateGroup.empty() ? nullptr : &NDocument::ChooseStateGroup(*pDoc, options.mStateGroup);
    const std::vector<VFinding> findings = NCheckRules::Check(*pDoc, pVariant, pGroup);
    NCheckOutput::Write(findings, options.mFormat, options.mFile, out);
    for (const VFinding& finding : findings) {
        if (finding.mSeverity == VSeverity::Error ||
            (options.mWarningsAsErrors && finding.mSeverity == VSeverity::Warning)) {
            return NExitStatus::Findings;
        }
    }
    return NExitStatus::Success;
}

}  // namespace NCheckCommand
