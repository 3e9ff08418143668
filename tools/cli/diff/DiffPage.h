// The HTML page of lumivar diff: per changed chart OLD's and NEW's drawing
// side by side, drawn by the component, with what NEW added marked in NEW's
// and what it removed in OLD's; the matrix cells that changed; the findings
// that appeared or went; every change as a line.
#pragma once

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <vector>

#include "model/Kelmar.h"
#include "tools/cli/options/DiffOptions.h"
#include "tools/cli/review/DescriptionDiff.h"
#include "tools/cli/review/DiffOutput.h"

namespace NDiffPage {

// The file in `workDir` the charts are drawn into, one at a time.
std::filesystem::path ChartFile(const std::filesystem::path& workDir);

// Draws the charts with the layout tool of `options` into ChartFile; a chart
// the layout tool could not draw is named on the page and on `err` instead.
// The number of drawings it could not draw.
std::size_t Write(const Kelmar::VEcuDoc& oldDoc, const Kelmar::VEcuDoc& newDoc,
                  const std::vector<NDescriptionDiff::VDiffEntry>& entries, const VDiffOptions& options,
                  const NDiffOutput::VFiles& files, const std::filesystem::path& workDir, std::ostream& out,
                  std::ostream& err);

}  // namespace NDiffPage
