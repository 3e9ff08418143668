// Request bytes written as hex text. Internal to the model library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kelmar::NHexBytes {

// Reads one or more bytes, each two hex digits of either case, with at most
// one blank between bytes and none at either end: "10 03", "1003" and
// "22 F190" all read. Null on anything else, with `problem` saying why.
std::optional<std::vector<std::uint8_t>> Parse(std::string_view text, std::string& problem);

}  // namespace Kelmar::NHexBytes
