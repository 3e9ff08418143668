// The serve subcommand in builds without an HTTP server library.
#include "tools/cli/common/ExitStatus.h"
#include "tools/cli/main/ServeHandover.h"

namespace NServeHandover {

bool Available() {
    return false;
}

int HandOver(const std::vector<std::string>& /*arguments*/, std::ostream& err) {
    err << "lumivar: serve is not part of this build\n";
    return NExitStatus::Usage;
}

}  // namespace NServeHandover
