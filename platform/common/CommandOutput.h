// What both sides' command runs share. Internal to the library.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace NPlatformCommon {

// How much of a command's standard error is kept for its outcome, from the
// end.
inline constexpr std::size_t kErrorTailBytes = 4096;

// The last `maxLines` non-empty lines of UTF-8 text (ill-formed bytes become
// U+FFFD), joined by line feeds, without a line end after the last; carriage
// returns before line feeds are dropped.
std::wstring LastLines(std::string_view utf8, std::size_t maxLines = 10);

}  // namespace NPlatformCommon
