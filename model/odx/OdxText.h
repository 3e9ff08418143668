// Text of an ODX file that the XML parser would read wrong without a word,
// found before it parses. Internal to the model library's ODX module.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Kelmar::NOdxText {

struct VTextFault {
    std::size_t offset;  // of the first byte at fault
    std::string message;
};

// The first of: a byte that is not well-formed UTF-8 (unless the XML
// declaration names Latin-1, which the parser converts); a character
// reference to a character XML does not allow, such as "&#0;", which would
// cut a text short; an entity declaration, since the parser expands no
// entities; a reference to an entity other than the five XML predefines.
// Comments and CDATA sections are passed over. Text in UTF-16 or UTF-32
// without a byte-order mark is not looked at: the caller converts text with
// a mark to UTF-8 first.
std::optional<VTextFault> FindFault(std::string_view text);

}  // namespace Kelmar::NOdxText
