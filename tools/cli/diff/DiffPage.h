// The HTML page of lumivar diff: per changed chart OLD's and NEW's drawing
// side by side, drawn by the component, with what NEW added marked in NEW's
// and what it removed in OLD's; the matrix cells that changed; the findings
// that appeared or went; every change as a line.
#pragma once

#include <filesystem>
#include <ostream>
#include <vector>

#include "model/Kelmar.h"
#include "tools/cli/options/DiffOptions.h"
#include "tools/cli/review/DescriptionDiff.h"
#include "tools/cli/review/DiffOutput.h"

namespace NDiffPage {

// Draws the charts with the layout tool of `options` into a file in
// `workDir`, one at a time; a chart the layout tool could not draw is named
// on the page and on `err` instead.
void Write(const Kelmar::VEcuDoc& oldDoc, const Kelmar::VEcuDoc& newDoc,
           const std::vector<NDescriptionDiff::VDiffEntry>& entries, const VDiffOptions& options,
           const NDiffOutput::VFiles& files, const std::filesystem::path& workDir, std::ostream& out,
           std::ostream& err);

}  // namespace NDiffPage
