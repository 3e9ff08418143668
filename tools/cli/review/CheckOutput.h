// The findings of lumivar check as text, one a line as a compiler writes
// them, as a JSON list, or as a SARIF 2.1.0 log.
#pragma once

#include <ostream>
#include <vector>

#include "tools/cli/options/CheckOptions.h"
#include "tools/cli/review/CheckRules.h"

namespace NCheckOutput {

// "error", "warning" or "note".
const char* SeverityName(VSeverity severity);

// Where a place is, as a compiler names it: "FILE:LINE" for an ODX element,
// "FILE:LINE: /POINTER" for a JSON value whose line is known
// (`pointerLine`, else "FILE:/POINTER"), "FILE" without either; `file`
// stands in where the location names none. The text lines of check and diff
// begin with it.
std::string PlaceText(const Kelmar::VSourceLocation& location, std::size_t pointerLine, const std::string& file);

// "PLACE: severity: message [rule]", PLACE as PlaceText gives it.
std::string TextLine(const VFinding& finding, const std::string& file);

// The finding of rule load-error for a file that does not load, at the place
// the loader's one-line message names ("FILE:LINE:COLUMN: ..." or
// "FILE: /PATH: ...").
VFinding LoadError(const std::string& file, const std::string& message);

// "3 errors, 2 warnings, 1 note", or "no findings".
std::string Summary(const std::vector<VFinding>& findings);

// One finding as the JSON format lists it, as compact JSON text.
std::string FindingJson(const VFinding& finding, const std::string& file);

void Write(const std::vector<VFinding>& findings, VCheckOptions::VFormat format, const std::string& file,
           std::ostream& out);

}  // namespace NCheckOutput
