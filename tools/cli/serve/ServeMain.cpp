// lumivar-serve: the server program of `lumivar serve`, which hands its
// command line over to this program unchanged. Its own command line is
// lumivar's, parsed by the same code, so help, checks and messages are
// lumivar's too.
#include <iostream>
#include <string>
#include <vector>

#include "tools/cli/common/ProgramMain.h"
#include "tools/cli/common/UsageError.h"
#include "tools/cli/serve/ServeCommand.h"

namespace {

int RunServe(const VCommand& command, const std::vector<std::string>& /*arguments*/) {
    if (const auto* pServe = std::get_if<VServeOptions>(&command)) {
        return NServeCommand::Run(*pServe, std::cout, std::cerr);
    }
    throw VUsageError("this program runs the serve subcommand only; render and list are run by lumivar");
}

}  // namespace

int main(int argc, char** argv) {
    return NProgramMain::Run(argc, argv, true, RunServe);
}
