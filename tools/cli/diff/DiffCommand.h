// lumivar diff: loads two versions of a description with the places of their
// objects and reports what changed from the first to the second.
#pragma once

#include <ostream>

#include "tools/cli/options/DiffOptions.h"

namespace NDiffCommand {

// Exit status 0, or 1 with --fail-on-diff when the behaviour changed;
// VUsageError for ids neither file has or a file that does not load.
int Run(const VDiffOptions& options, std::ostream& out, std::ostream& err);

}  // namespace NDiffCommand
