#include "tools/cli/check/CheckCommand.h"

#include <fstream>
#include <sstream>

#include "platform/Unicode.h"
#include "platform/WidePath.h"

#include "tools/cli/common/Document.h"
#include "tools/cli/common/ExitStatus.h"
#include "tools/cli/review/CheckOutput.h"
#include "tools/cli/review/CheckRules.h"
#include "tools/cli/review/JsonLines.h"

namespace NCheckCommand {

int Run(const VCheckOptions& options, std::ostream& out, std::ostream& err) {
    Kelmar::VLoadOptions load;
    load.sourceLocations = true;
    const std::unique_ptr<Kelmar::VEcuDoc> pDoc =
        NDocument::Load(options.mFile, Kelmar::VLoadLimits(), err, nullptr, load);
    const Kelmar::VVariant* pVariant =
        options.mVariant.empty() ? nullptr : &NDocument::ChooseVariant(*pDoc, options.mVariant);
    const Kelmar::VStateGroup* pGroup =
        options.mStateGroup.empty() ? nullptr : &NDocument::ChooseStateGroup(*pDoc, options.mStateGroup);
    std::vector<VFinding> findings = NCheckRules::Check(*pDoc, pVariant, pGroup);
    // The lines of JSON pointers, from the text as it was loaded.
    if (pDoc->Sources() != nullptr && pDoc->Sources()->Format() == Kelmar::VSourceMap::VFormat::Json) {
        std::ifstream file(NPlatform::PathFromWide(NPlatform::WideFromUtf8(options.mFile)), std::ios::binary);
        std::ostringstream stream;
        stream << file.rdbuf();
        const std::string text = std::move(stream).str();
        for (VFinding& finding : findings) {
            finding.mPointerLine = NJsonLines::LineOfPointer(text, finding.mLocation.mPath).value_or(0);
        }
    }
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
