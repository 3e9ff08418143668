// lumivar: draws a state group of an ECU description file through the
// visualizer component and answers which state lies under a pixel.
#include <iostream>
#include <string>
#include <vector>

#include "model/EcuDocWriter.h"
#include "tools/cli/check/CheckCommand.h"
#include "tools/cli/common/Document.h"
#include "tools/cli/common/ExitStatus.h"
#include "tools/cli/common/LogWatch.h"
#include "tools/cli/common/ProgramMain.h"
#include "tools/cli/diff/DiffCommand.h"
#include "tools/cli/list/ListCommand.h"
#include "tools/cli/main/ServeHandover.h"
#include "tools/cli/matrix/MatrixCommand.h"
#include "tools/cli/path/PathCommand.h"
#include "tools/cli/render-all/RenderAll.h"
#include "tools/cli/render/RenderCommand.h"

namespace {

// Tests the variant for one options type after another, and each match returns, so the std::get at
// the end is reached only when the command holds VRenderOptions. A new alternative in VCommand
// needs a branch of its own above it, as std::get would throw std::bad_variant_access for it.
int RunCommand(const VCommand& command, const std::vector<std::string>& arguments) {
    if (const auto* pList = std::get_if<VListOptions>(&command)) {
        const auto pDoc = NDocument::Load(pList->mFile, pList->mLimits, std::cerr);
        if (pList->mJson) {
            std::cout << Kelmar::WriteEcuDocJson(*pDoc) << std::flush;
        } else {
            NListCommand::Print(*pDoc, std::cout);
        }
        return NExitStatus::Success;
    }
    if (const auto* pCheck = std::get_if<VCheckOptions>(&command)) {
        return NCheckCommand::Run(*pCheck, std::cout, std::cerr);
    }
    if (const auto* pMatrix = std::get_if<VMatrixOptions>(&command)) {
        return NMatrixCommand::Run(*pMatrix, std::cout, std::cerr);
    }
    if (const auto* pPath = std::get_if<VPathOptions>(&command)) {
        return NPathCommand::Run(*pPath, std::cout, std::cerr);
    }
    if (const auto* pDiff = std::get_if<VDiffOptions>(&command)) {
        return NDiffCommand::Run(*pDiff, std::cout, std::cerr);
    }
    // Only the type counts here: the parsed serve options are left behind and the raw arguments go
    // on, because the program taking over this process reads a command line, not a struct.
    if (std::holds_alternative<VServeOptions>(command)) {
        return NServeHandover::HandOver(arguments, std::cerr);
    }
    const VRenderOptions& render = std::get<VRenderOptions>(command);
    // Set ahead of both kinds of rendering, so that --verbose holds with and without --all.
    NLogWatch::ShowSourcePositions(render.mVerbose);
    if (render.mAll) {
        return NRenderAll::Run(render, std::cout, std::cerr);
    }
    return NRenderCommand::Run(render, std::cout, std::cerr);
}

}  // namespace

// Available() depends on which ServeHandover implementation is built in; its answer goes along
// with RunCommand.
int main(int argc, char** argv) {
    return NProgramMain::Run(argc, argv, NServeHandover::Available(), RunCommand);
}
