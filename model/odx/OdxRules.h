// Rules of the ODX format itself that the reader checks while it reads, for
// the faults it can pass over and still build the document. Internal to the
// model library's ODX module.
#pragma once

#include <optional>
#include <string>

#include <pugixml.hpp>

namespace Kelmar::NOdxRules {

// Whether two CODED-CONST parameters of a REQUEST claim the same bit: each
// takes BIT-LENGTH bits from BIT-POSITION up, counted from the least
// significant bit of its field (the bytes from BYTE-POSITION that hold
// them), read in its coded type's byte order. Parameters without
// BYTE-POSITION or BIT-LENGTH are not placed. Says which two and where, or
// nothing when none overlap.
std::optional<std::string> OverlappingConstants(const pugi::xml_node& request);

}  // namespace Kelmar::NOdxRules
