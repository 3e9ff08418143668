/*
 * Draws one chart into a staged file and moves it over the requested output only when the
 * rendering succeeded. Run loads the document, lets Plan resolve the options against it, sets up
 * the visualizer and renders; Finish then turns the outcome into a message and an exit status.
 * After a success, the states at the requested pixels are printed to `out`, while failures are
 * reported on `err`.
 */
#include "tools/cli/render/RenderCommand.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Unicode.h"
#include "platform/WidePath.h"
#include "tools/cli/common/Document.h"
#include "tools/cli/common/ExitStatus.h"
#include "tools/cli/common/InterpreterSetup.h"
#include "tools/cli/common/LogWatch.h"
#include "tools/cli/common/OutputSignals.h"
#include "tools/cli/common/PrintableText.h"
#include "tools/cli/common/ProcessTempDir.h"
#include "tools/cli/common/StagedOutput.h"
#include "visualizer/VLumivar.h"

namespace NRenderCommand {
namespace {

// What one rendering draws, resolved from the options against the document.
struct VRenderPlan {
    Kelmar::VVariant* mpVariant = nullptr;
    Kelmar::VStateGroup* mpStateGroup = nullptr;
    // This and the state manager stay null unless a service is highlighted, and are passed to
    // Render that way.
    Kelmar::VService* mpSelectedService = nullptr;
    Kelmar::VStateManager* mpStateManager = nullptr;
    unsigned int mNameLanguage = 0;
};

VRenderPlan Plan(const Kelmar::VEcuDoc& doc, const VRenderOptions& options) {
    VRenderPlan plan;
    plan.mpVariant = &NDocument::ChooseVariant(doc, options.mVariant);
    plan.mpStateGroup = &NDocument::ChooseStateGroup(*plan.mpVariant, options.mStateGroup);
    plan.mNameLanguage = NDocument::ChooseLanguage(doc, options.mLanguage);
    if (!options.mHighlight.empty()) {
        plan.mpSelectedService = &NDocument::ChooseService(*plan.mpVariant, options.mHighlight);
        plan.mpStateManager = &plan.mpSelectedService->Transitions().StateManager(*plan.mpStateGroup);
    }
    return plan;
}

// The wide path of the file the rendering draws into.
std::wstring StagedPath(const VStagedOutput& staged) {
    const std::u8string path = staged.Path().u8string();
    return NPlatform::WideFromUtf8(std::string(path.begin(), path.end()));
}

// Whether the rendering drew its image, and if so moves it over the output;
// otherwise says what happened to the output, which stays as it was.
int Finish(bool rendered, bool commandFailed, VStagedOutput& staged, const std::string& output, std::ostream& err) {
    // Taken before Commit, so the message describes the output as it stood before the move was
    // tried.
    const std::string outputState =
        staged.OutputExists() ? "; '" + output + "' is as it was" : "; '" + output + "' was not written";
    if (!rendered) {
        err << "lumivar: " << UnpreparedDrawingMessage() << outputState << "\n";
        return NExitStatus::NoImage;
    }
    // Tested before IsDrawn alone, because a failed command can still leave an image, and that one
    // must not replace the output.
    if (commandFailed) {
        err << "lumivar: a command of the rendering failed; "
            << (staged.IsDrawn() ? "the image it drew may be incomplete and was not kept" : "no image was drawn")
            << outputState << "\n";
        return NExitStatus::NoImage;
    }
    if (!staged.IsDrawn()) {
        err << "lumivar: the layout tool wrote no image" << outputState << "\n";
        return NExitStatus::NoImage;
    }
    std::string error;
    if (!staged.Commit(error)) {
        err << "lumivar: the image could not be moved to '" << output << "': " << error << outputState << "\n";
        return NExitStatus::NoImage;
    }
    return NExitStatus::Success;
}

}  // namespace

int Run(const VRenderOptions& options, std::ostream& out, std::ostream& err) {
    // Declared first and so destroyed last, after the visualizer and the staged output.
    const VProcessTempDir tempDir;
    const std::filesystem::path outputPath = NPlatform::PathFromWide(NPlatform::WideFromUtf8(options.mOutput));
    VStagedOutput staged(outputPath, options.mOutput);
    const std::unique_ptr<Kelmar::VEcuDoc> pDoc = NDocument::Load(options.mFile, options.mLimits, err);
    const VRenderPlan plan = Plan(*pDoc, options);

    // Declared after pDoc, so it is destroyed before the document its variant and state group were
    // chosen from.
    const std::unique_ptr<VLumivar> pVisualizer(
        CreateLumivar(NPlatform::WideFromUtf8(options.mLayoutTool).c_str(), *plan.mpVariant, *plan.mpStateGroup));
    if (pVisualizer == nullptr) {
        err << "lumivar: the visualizer could not be created\n";
        return NExitStatus::NoImage;
    }
    pVisualizer->SetServiceColoring(options.mColors);
    if (!SetLumivarStyle(*pVisualizer, options.mStyle)) {
        err << "lumivar: the visualizer does not offer the drawing style '" << NOptionValues::StyleName(options.mStyle)
            << "'\n";
        return NExitStatus::NoImage;
    }
    NInterpreterSetup::SetCommandTimeLimit(options.mTimeoutSeconds);
    // Only the difference counts: going from 2 to 3 during Render makes Finish report a failed
    // command even if Render returned true.
    const unsigned long errorsBefore = NLogWatch::ErrorCount();
    // The optional confines the signal cleanup to the Render call: reset() ends it before Finish
    // moves the staged file.
    std::optional<NOutputSignals::VCleanupOnSignal> cleanup(std::in_place, std::vector{staged.Path()}, tempDir.Path());
    const bool rendered =
        pVisualizer->Render(StagedPath(staged).c_str(), NPlatform::WideFromUtf8(options.mFormat).c_str(), options.mDpi,
                            NPlatform::WideFromUtf8(options.mFont).c_str(), options.mLanguage, options.mQualifiedLabels,
                            plan.mpStateManager, plan.mpSelectedService);
    cleanup.reset();
    out.flush();
    const int status = Finish(rendered, NLogWatch::ErrorCount() != errorsBefore, staged, options.mOutput, err);
    // Nothing is printed for a failed rendering, so the pixel lines describe an image that was
    // moved into place.
    if (status != NExitStatus::Success) {
        return status;
    }

    // One line per requested pixel, in the order given, such as `120,45`, a tab and the state's
    // name; `-` stands where no state was found, so lines still match requests one to one.
    for (const NOptionValues::VPixel& at : options.mAt) {
        const Kelmar::VState* pState = pVisualizer->GetStateAt(at.mX, at.mY);
        out << at.mX << ',' << at.mY << '\t'
            << (pState != nullptr ? NPrintableText::Utf8(pState->GetName(plan.mNameLanguage)) : std::string("-"))
            << '\n';
    }
    out.flush();
    return NExitStatus::Success;
}

}  // namespace NRenderCommand
