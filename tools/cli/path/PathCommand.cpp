#include "tools/cli/path/PathCommand.h"

#include <nlohmann/json.hpp>

#include "platform/Unicode.h"
#include "tools/cli/common/Document.h"
#include "tools/cli/common/ExitStatus.h"
#include "tools/cli/common/PrintableText.h"
#include "tools/cli/common/UsageError.h"
#include "tools/cli/review/PathSearch.h"

namespace NPathCommand {
namespace {

using VJson = nlohmann::ordered_json;

std::string Utf8(std::wstring_view text) {
    return NPrintableText::Utf8(text);
}

// "GROUP=STATE,..." as states of the document; `option` names the option.
NPathSearch::VCombination ParseCombination(const Kelmar::VEcuDoc& doc, const Kelmar::VVariant& variant,
                                           const std::string& text, const std::string& option) {
    NPathSearch::VCombination combination;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, end - start);
        const std::size_t equals = item.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == item.size()) {
            throw VUsageError(option + ": expected GROUP=STATE, got '" + item + "'");
        }
        Kelmar::VStateGroup& group = NDocument::ChooseStateGroup(doc, item.substr(0, equals));
        NDocument::RequireSeen(variant, group, option);
        const Kelmar::VState* pState = group.States().Find(NPlatform::WideFromUtf8(item.substr(equals + 1)));
        if (pState == nullptr) {
            throw VUsageError(option + ": no state '" + item.substr(equals + 1) + "' in state group '" +
                              item.substr(0, equals) + "'");
        }
        for (const auto& [pGroup, pOther] : combination) {
            if (pGroup == &group) {
                throw VUsageError(option + ": state group '" + item.substr(0, equals) + "' named twice");
            }
        }
        combination.emplace_back(&group, pState);
        start = end + 1;
    }
    return combination;
}

VJson States(const NPathSearch::VCombination& combination) {
    VJson states = VJson::object();
    for (const auto& [pGroup, pState] : combination) {
        states[Utf8(pGroup->Id())] = Utf8(pState->Id());
    }
    return states;
}

VJson Steps(const std::vector<NPathSearch::VStep>& steps, unsigned int language) {
    VJson list = VJson::array();
    for (const NPathSearch::VStep& step : steps) {
        list.push_back({{"service", Utf8(step.pService->GetNamePaths())},
                        {"name", Utf8(step.pService->GetName(language))},
                        {"request", step.mRequest},
                        {"after", States(step.mAfter)}});
    }
    return list;
}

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
    const NPathSearch::VCombination to = ParseCombination(*pDoc, variant, options.mTo, "--to");
    const NPathSearch::VCombination from =
        options.mFrom.empty() ? NPathSearch::VCombination() : ParseCombination(*pDoc, variant, options.mFrom, "--from");
    const unsigned int language = pDoc->Languages().GetDefault().Id();
    const NPathSearch::VAnswer answer = NPathSearch::Search(variant, to, from);
    const std::string variantId = Utf8(variant.Id());
    const std::string reason =
        "no sequence of services of variant " + variantId + " leads from " + NPathSearch::Text(answer.mFrom) + " to " +
        NPathSearch::Text(to) + (answer.mLimited ? " within the walk's limit of combinations" : "") +
        "; nearest reached: " + NPathSearch::Text(answer.mNearest) + " (" + std::to_string(answer.mNearestMatches) +
        " of " + std::to_string(to.size()) + " right, " + std::to_string(answer.mSteps.size()) + " steps)";
    if (options.mFormat == VPathOptions::VFormat::Json) {
        VJson json = {{"variant", variantId},
                      {"from", States(answer.mFrom)},
                      {"to", States(to)},
                      {"found", answer.mFound}};
        if (answer.mFound) {
            json["steps"] = Steps(answer.mSteps, language);
        } else {
            json["reason"] = reason;
            json["nearest"] = {{"states", States(answer.mNearest)}, {"steps", Steps(answer.mSteps, language)}};
        }
        out << json.dump(2) << '\n' << std::flush;
    } else if (answer.mFound) {
        out << "Variant " << variantId << " from " << NPathSearch::Text(answer.mFrom) << " to " << NPathSearch::Text(to)
            << ": " << answer.mSteps.size() << (answer.mSteps.size() == 1 ? " step" : " steps") << '\n';
        WriteSteps(answer.mSteps, language, out);
        out.flush();
    }
    if (!answer.mFound) {
        err << "lumivar: " << reason << '\n';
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
