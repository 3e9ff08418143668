#include "tools/cli/common/ProgramMain.h"

#include <exception>
#include <iostream>

#include "platform/Arguments.h"
#include "platform/Modules.h"
#include "tools/cli/common/ExitStatus.h"
#include "tools/cli/common/InterpreterSetup.h"
#include "tools/cli/common/LogWatch.h"
#include "tools/cli/common/UsageError.h"

namespace NProgramMain {
namespace {

// Where any object of the program lies tells the program's file.
const char kInThisProgram = 0;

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

}  // namespace

int Run(int argc, char** argv, bool offerServe, VRunCommand runCommand) {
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
            NCliOptions::Parse(static_cast<int>(arguments.size()), pArguments.data(), std::cout, offerServe);
        return command ? runCommand(*command, arguments) : NExitStatus::Success;
    } catch (const VUsageError& error) {
        std::cerr << "lumivar: " << OneLine(error.what()) << std::endl;
        return NExitStatus::Usage;
    } catch (const std::exception& error) {
        std::cerr << "lumivar: " << OneLine(error.what()) << std::endl;
        return NExitStatus::NoImage;
    }
}

std::filesystem::path BesideProgram(const std::string& name) {
    const std::filesystem::path program = ThisProgram();
    return program.empty() ? std::filesystem::path() : program.parent_path() / name;
}

std::filesystem::path ThisProgram() {
    return NPlatform::FileHolding(&kInThisProgram);
}

}  // namespace NProgramMain
