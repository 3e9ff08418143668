// Writes a document in the JSON description format, so that loading the text
// gives the same document: a converter from ODX to that format, and a
// machine-readable view of any description.
#pragma once

#include <string>

#include "model/Kelmar.h"

namespace Kelmar {

// The whole document as UTF-8 JSON text, indented, ending in a line break.
// Every element is written with its id and name; instances with their
// activation and static value; services with their transitions, then their
// preconditions, per state group in the order the service names the groups.
KELMAR_API std::string WriteEcuDocJson(VEcuDoc& doc);

}  // namespace Kelmar
