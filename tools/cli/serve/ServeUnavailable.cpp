// The serve subcommand in builds without an HTTP server library.
#include "tools/cli/ExitStatus.h"
#include "tools/cli/serve/ServeCommand.h"

namespace NServeCommand {

bool Available() { return false; }

int Run(const VServeOptions& /*options*/, std::ostream& /*out*/, std::ostream& err) {
    err << "lumivar: serve is not part of this build\n";
    return NExitStatus::Usage;
}

}  // namespace NServeCommand
