#include "tools/cli/check/CheckCommand.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Unicode.h"
#include "platform/WidePath.h"

#include "tools/cli/common/Document.h"
#include "tools/cli/common/ExitStatus.h"
#include "tools/cli/common/UsageError.h"
#include "tools/cli/review/CheckConfig.h"
#include "tools/cli/review/CheckOutput.h"
#include "tools/cli/review/CheckRules.h"
#include "tools/cli/review/JsonLines.h"

namespace NCheckCommand {
namespace {

std::string ReadText(const std::string& file) {
    std::ifstream in(NPlatform::PathFromWide(NPlatform::WideFromUtf8(file)), std::ios::binary);
    std::ostringstream stream;
    stream << in.rdbuf();
    return std::move(stream).str();
}

// The rule configuration: the file named, else the one beside the
// description when there is one; then the command line's choices.
VCheckConfig Configuration(const VCheckOptions& options) {
    namespace fs = std::filesystem;
    VCheckConfig config;
    if (!options.mConfig.empty()) {
        config = NCheckConfig::Read(NPlatform::PathFromWide(NPlatform::WideFromUtf8(options.mConfig)));
    } else {
        const fs::path beside =
            NPlatform::PathFromWide(NPlatform::WideFromUtf8(options.mFile)).parent_path() / NCheckConfig::kFileName;
        std::error_code error;
        if (fs::is_regular_file(beside, error)) {
            config = NCheckConfig::Read(beside);
        }
    }
    for (const std::string& rule : options.mDisabledRules) {
        NCheckConfig::Disable(config, rule, "--disable-rule");
    }
    for (const std::string& assignment : options.mSeverities) {
        NCheckConfig::SetSeverity(config, assignment, "--severity");
    }
    config.mPerVariant = config.mPerVariant || options.mPerVariant;
    return config;
}

// The lines of the JSON pointers the findings name, from one walk over the
// text as it was loaded.
void AddPointerLines(std::vector<VFinding>& findings, const std::string& file) {
    const std::string text = ReadText(file);
    std::vector<std::string_view> pointers;
    for (const VFinding& finding : findings) {
        pointers.push_back(finding.mLocation.mPath);
    }
    const std::vector<std::size_t> lines = NJsonLines::LinesOfPointers(text, pointers);
    for (std::size_t i = 0; i < findings.size(); ++i) {
        findings[i].mPointerLine = lines[i];
    }
}

}  // namespace

int Run(const VCheckOptions& options, std::ostream& out, std::ostream& err) {
    const VCheckConfig config = Configuration(options);
    Kelmar::VLoadOptions load;
    load.sourceLocations = true;
    std::unique_ptr<Kelmar::VEcuDoc> pDoc;
    try {
        pDoc = NDocument::Load(options.mFile, Kelmar::VLoadLimits(), err, nullptr, load);
    } catch (const VUsageError& error) {
        // Machine readers get the failure as a result of its own, so that CI
        // never uploads an empty log.
        if (options.mFormat != VCheckOptions::VFormat::Text) {
            std::vector<VFinding> findings{NCheckOutput::LoadError(options.mFile, error.what())};
            if (findings.front().mLocation.mLine == 0 && !findings.front().mLocation.mPath.empty() &&
                findings.front().mLocation.mPath.front() == '/') {
                AddPointerLines(findings, options.mFile);
            }
            NCheckOutput::Write(findings, options.mFormat, options.mFile, out);
        }
        throw;
    }
    const Kelmar::VVariant* pVariant =
        options.mVariant.empty() ? nullptr : &NDocument::ChooseVariant(*pDoc, options.mVariant);
    const Kelmar::VStateGroup* pGroup =
        options.mStateGroup.empty() ? nullptr : &NDocument::ChooseStateGroup(*pDoc, options.mStateGroup);
    std::vector<VFinding> findings = NCheckRules::Check(*pDoc, pVariant, pGroup, config);
    if (pDoc->Sources() != nullptr && pDoc->Sources()->Format() == Kelmar::VSourceMap::VFormat::Json) {
        AddPointerLines(findings, options.mFile);
    }
    NCheckOutput::Write(findings, options.mFormat, options.mFile, out);
    if (options.mFormat == VCheckOptions::VFormat::Text) {
        err << NCheckOutput::Summary(findings) << '\n';
        err.flush();
    }
    for (const VFinding& finding : findings) {
        if (finding.mSeverity == VSeverity::Error ||
            (options.mWarningsAsErrors && finding.mSeverity == VSeverity::Warning)) {
            return NExitStatus::Findings;
        }
    }
    return NExitStatus::Success;
}

}  // namespace NCheckCommand
