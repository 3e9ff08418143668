// lumivar path: the shortest sequence of services into a combination of
// states, as numbered steps or as JSON.
#pragma once

#include <ostream>

#include "tools/cli/options/PathOptions.h"

namespace NPathCommand {

// Exit status 0 with a sequence, 1 when none exists (the reason and the
// nearest combination reached on `err`); VUsageError for a bad file, variant,
// group or state.
int Run(const VPathOptions& options, std::ostream& out, std::ostream& err);

}  // namespace NPathCommand
