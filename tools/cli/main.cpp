// lumivar: draws a state group of an ECU description file through the
// visualizer component and answers which state lies under a pixel.
#include <exception>
#include <iostream>
#include <string>

#include "host/logging/Logging.h"
#include "tools/cli/CliOptions.h"
#include "tools/cli/InterpreterSetup.h"
#include "tools/cli/Document.h"
#include "tools/cli/ExitStatus.h"
#include "tools/cli/ListCommand.h"
#include "tools/cli/RenderCommand.h"
#include "tools/cli/UsageError.h"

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

// Logging from start to end of the program, so the component's messages
// reach standard error.
class VLoggingScope {
public:
    VLoggingScope() { Logging::Initialize(); }
    ~VLoggingScope() { Logging::Shutdown(); }
    VLoggingScope(const VLoggingScope&) = delete;
    VLoggingScope& operator=(const VLoggingScope&) = delete;
};

int RunCommand(const VCommand& command) {
    if (const auto* pList = std::get_if<VListOptions>(&command)) {
        const auto pDoc = NDocument::Load(pList->mFile);
        NListCommand::Print(*pDoc, std::cout);
        return NExitStatus::Success;
    }
    return NRenderCommand::Run(std::get<VRenderOptions>(command), std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    const VLoggingScope logging;
    NInterpreterSetup::PointAtInterpreter();
    try {
        const std::optional<VCommand> command = NCliOptions::Parse(argc, argv, std::cout);
        return command ? RunCommand(*command) : NExitStatus::Success;
    } catch (const VUsageError& error) {
        std::cerr << "lumivar: " << OneLine(error.what()) << std::endl;
        return NExitStatus::Usage;
    } catch (const std::exception& error) {
        std::cerr << "lumivar: " << OneLine(error.what()) << std::endl;
        return NExitStatus::NoImage;
    }
}
