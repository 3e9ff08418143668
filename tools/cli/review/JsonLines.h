// Where a JSON pointer's value begins in the text of a JSON description, for
// findings that editors and code review tools show on the file's lines.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace NJsonLines {

// The line (from 1) on which the value that each pointer names begins in
// `text`, from one walk over the text in time proportional to it; "/" and ""
// name the whole document. 0 for a pointer whose value the text does not
// hold, or when it is not well-formed on the way to it.
std::vector<std::size_t> LinesOfPointers(std::string_view text, const std::vector<std::string_view>& pointers);

}  // namespace NJsonLines
