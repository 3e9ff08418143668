// lumivar render: one visualizer, one Render, then a GetStateAt per --at.
#pragma once

#include <ostream>

#include "tools/cli/options/CliOptions.h"

namespace NRenderCommand {

// Checks the options against the description before anything is written
// (VUsageError), renders, and prints the --at answers to `out`. Returns the
// exit status; failures to produce an image are reported on `err`.
int Run(const VRenderOptions& options, std::ostream& out, std::ostream& err);

}  // namespace NRenderCommand
