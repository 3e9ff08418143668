// lumivar: draws a state group of an ECU description file through the
// visualizer component and answers which state lies under a pixel.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "model/EcuDocWriter.h"
#include "platform/Platform.h"
#include "tools/cli/CliOptions.h"
#include "tools/cli/InterpreterSetup.h"
#include "tools/cli/Document.h"
#include "tools/cli/ExitStatus.h"
#include "tools/cli/ListCommand.h"
#include "tools/cli/LogWatch.h"
#include "tools/cli/RenderCommand.h"
#include "tools/cli/UsageError.h"
#include "tools/cli/serve/ServeCommand.h"

namespace {

// Messages are one line, whatever text from the command line or the file they
// quote.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

int RunCommand(const VCommand& command) {
    if (const auto* pList = std::get_if<VListOptions>(&command)) {
        const auto pDoc = NDocument::Load(pList->mFile, std::cerr);
        if (pList->mJson) {
            std::cout << Kelmar::WriteEcuDocJson(*pDoc) << std::flush;
        } else {
            NListCommand::Print(*pDoc, std::cout);
        }
        return NExitStatus::Success;
    }
    if (const auto* pServe = std::get_if<VServeOptions>(&command)) {
        return NServeCommand::Run(*pServe, std::cout, std::cerr);
    }
    return NRenderCommand::Run(std::get<VRenderOptions>(command), std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    // UTF-8 arguments on every system (on Windows from the UTF-16 command
    // line, not the ANSI argv).
    const std::vector<std::string> arguments = NPlatform::ProgramArguments(argc, argv);
    std::vector<const char*> pArguments;
    for (const std::string& argument : arguments) {
        pArguments.push_back(argument.c_str());
    }
    pArguments.push_back(nullptr);
    // From start to end, so the component's messages reach standard error.
    const NLogWatch::VScope logging;
    NInterpreterSetup::PointAtInterpreter();
    try {
        const std::optional<VCommand> command =
            NCliOptions::Parse(static_cast<int>(arguments.size()), pArguments.data(), std::cout);
        return command ? RunCommand(*command) : NExitStatus::Success;
    } catch (const VUsageError& error) {
        std::cerr << "lumivar: " << OneLine(error.what()) << std::endl;
        return NExitStatus::Usage;
    } catch (const std::exception& error) {
        std::cerr << "lumivar: " << OneLine(error.what()) << std::endl;
        return NExitStatus::NoImage;
    }
}
