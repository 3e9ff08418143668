// The entries of lumivar diff as text (one change a line, as a compiler
// writes them, grouped by variant and state group, then a summary), a JSON
// document for scripts, Markdown release notes, or a SARIF 2.1.0 log with a
// note at each change's place in NEW.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "tools/cli/options/DiffOptions.h"
#include "tools/cli/review/DescriptionDiff.h"

namespace NDiffOutput {

struct VFiles {
    std::string mOld;  // as given on the command line
    std::string mNew;
};

// Where the entry is shown: its place in NEW, else in OLD, else NEW itself;
// "FILE:LINE" for an ODX element, "FILE:/pointer" for a JSON value.
std::string Place(const NDescriptionDiff::VDiffEntry& entry, const VFiles& files);

// "N changes, M of them behavioural", or "no changes".
std::string Summary(const std::vector<NDescriptionDiff::VDiffEntry>& entries);

// One entry as the JSON output lists it.
nlohmann::ordered_json EntryJson(const NDescriptionDiff::VDiffEntry& entry);

// Text, JSON, Markdown or SARIF; the HTML page is the diff command's.
void Write(const std::vector<NDescriptionDiff::VDiffEntry>& entries, VDiffOptions::VFormat format, const VFiles& files,
           std::ostream& out);

}  // namespace NDiffOutput
