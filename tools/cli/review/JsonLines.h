// Where a JSON pointer's value begins in the text of a JSON description, for
// findings that editors and code review tools show on the file's lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace NJsonLines {

// The line (from 1) on which the value that `pointer` names begins in
// `text`; "/" and "" name the whole document. Nothing when the text does not
// hold that value or is not well-formed on the way to it.
std::optional<std::size_t> LineOfPointer(std::string_view text, std::string_view pointer);

}  // namespace NJsonLines
