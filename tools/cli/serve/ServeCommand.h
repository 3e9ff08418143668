// lumivar serve: a local web page that shows a description's state groups
// and answers clicks on them.
#pragma once

#include <ostream>

#include "tools/cli/options/ServeOptions.h"

namespace NServeCommand {

// Loads the description, listens, prints the page's URL as the first line of
// `out` and serves until SIGINT, SIGTERM or SIGHUP. Returns the exit status.
int Run(const VServeOptions& options, std::ostream& out, std::ostream& err);

}  // namespace NServeCommand
