/*
 * Loads a description, chooses the variant, searches for the services that lead to the wanted
 * states and writes the answer as numbered steps or JSON. Run reads both combinations against the
 * variant before it searches, so a wrong group or state ends in a VUsageError before any result is
 * written. Without a path the reason goes to `err`, and the exit status tells the two outcomes
 * apart.
 */
#include "tools/cli/path/PathCommand.h"

#include "platform/Unicode.h"
#include "tools/cli/common/Document.h"
#include "tools/cli/common/ExitStatus.h"
#include "tools/cli/common/PrintableText.h"
#include "tools/cli/common/UsageError.h"
#include "tools/cli/review/PathSearch.h"

namespace NPathCommand {
namespace {

std::string Utf8(std::wstring_view text) {
    return NPrintableText::Utf8(text);
}

// The states an option names; VUsageError naming the option for a fault.
NPathSearch::VCombination Combination(const Kelmar::VVariant& variant, const std::string& text,
                                      const std::string& option) {
    // Parse reports a fault through this string, and a non-empty one becomes the usage error.
    std::string error;
    NPathSearch::VCombination combination = NPathSearch::Parse(variant, text, error);
    if (!error.empty()) {
        throw VUsageError(option + ": " + error);
    }
    return combination;
}

// Each line ends with the states that hold after its step, so the last line shows the combination
// reached.
void WriteSteps(const std::vector<NPathSearch::VStep>& steps, unsigned int language, std::ostream& out) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const NPathSearch::VStep& step = steps[i];
        out << "  " << i + 1 << ". " << Utf8(step.pService->GetNamePaths()) << " \""
            << Utf8(step.pService->GetName(language)) << "\" "
            << (step.mRequest.empty() ? "(no request bytes)" : step.mRequest) << "  -> "
            << NPathSearch::Text(step.mAfter) << '\n';
    }
}

}  // namespace

int Run(const VPathOptions& options, std::ostream& out, std::ostream& err) {
    const std::unique_ptr<Kelmar::VEcuDoc> pDoc = NDocument::Load(options.mFile, Kelmar::VLoadLimits(), err);
    const Kelmar::VVariant& variant = NDocument::ChooseVariant(*pDoc, options.mVariant);
    const NPathSearch::VCombination to = Combination(variant, options.mTo, "--to");
    // Without --from the search gets an empty combination, and the text below takes the actual
    // start from the answer.
    const NPathSearch::VCombination from =
        options.mFrom.empty() ? NPathSearch::VCombination() : Combination(variant, options.mFrom, "--from");
    const unsigned int language = pDoc->Languages().GetDefault().Id();
    const NPathSearch::VAnswer answer = NPathSearch::Search(variant, to, from);
    const std::string variantId = Utf8(variant.Id());
    if (options.mFormat == VPathOptions::VFormat::Json) {
        // JSON is written for a failed search too, so a reader of `out` gets a document either
        // way.
        out << NPathSearch::Json(variant, to, answer, language, 2) << '\n' << std::flush;
    } else if (answer.mFound) {
        out << "Variant " << variantId << " from " << NPathSearch::Text(answer.mFrom) << " to " << NPathSearch::Text(to)
            << ": " << answer.mSteps.size() << (answer.mSteps.size() == 1 ? " step" : " steps") << '\n';
        WriteSteps(answer.mSteps, language, out);
        out.flush();
    }
    if (!answer.mFound) {
        err << "lumivar: " << NPathSearch::Reason(variant, to, answer) << '\n';
        // When nothing was found, mSteps leads to the nearest combination instead of the goal.
        if (options.mFormat == VPathOptions::VFormat::Text && !answer.mSteps.empty()) {
            err << "The nearest combination is reached by:\n";
            WriteSteps(answer.mSteps, language, err);
        }
        err.flush();
        return NExitStatus::Findings;
    }
    return NExitStatus::Success;
}

}  // namespace NPathCommand
