// lumivar check: loads a description with the places of its objects and
// reports the findings of every rule.
#pragma once

#include <ostream>

#include "tools/cli/options/CheckOptions.h"

namespace NCheckCommand {

// Exit status 0 without findings at error level (nor warnings, with
// --warnings-as-errors), 1 with them; VUsageError for unknown ids or a file
// that does not load.
int Run(const VCheckOptions& options, std::ostream& out, std::ostream& err);

}  // namespace NCheckCommand
