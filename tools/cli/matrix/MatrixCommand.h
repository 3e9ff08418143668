// lumivar matrix: the service availability matrix of one variant.
#pragma once

#include <ostream>

#include "tools/cli/options/MatrixOptions.h"

namespace NMatrixCommand {

// VUsageError for unknown ids or a file that does not load.
int Run(const VMatrixOptions& options, std::ostream& out, std::ostream& err);

}  // namespace NMatrixCommand
