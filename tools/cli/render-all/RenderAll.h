// lumivar render --all: every chosen variant and state group into one
// directory, each chart rendered by a process of its own (a lumivar render
// with a temporary directory of its own, since the component's temporary
// files in one directory allow one rendering at a time), several at once;
// each image written to a new file and moved into place only when its
// rendering succeeded; then an index.html that shows every chart with the
// check findings for it.
#pragma once

#include <ostream>
#include <string>

#include "tools/cli/options/CliOptions.h"

namespace NRenderAll {

// A name for a file of the chart: the ids' characters outside A-Z, a-z,
// 0-9, "-" and "_" written as "_", the two joined by ".", never a name the
// system reserves (Windows' CON, NUL, COM1 and the like).
std::string SafeName(const std::string& variantId, const std::string& groupId);

// Exit status 0 when every chart was drawn, 1 when any failed (the others
// are still drawn); VUsageError for a bad command line, an unknown id or an
// output directory that cannot be made.
int Run(const VRenderOptions& options, std::ostream& out, std::ostream& err);

}  // namespace NRenderAll
