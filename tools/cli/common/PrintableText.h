// Model text as the lumivar command prints it: UTF-8 on one line.
#pragma once

#include <string>
#include <string_view>

namespace NPrintableText {

// The text in UTF-8 with each control character (U+0000 to U+001F, U+007F,
// and U+0080 to U+009F) written as \xHH, so that a name cannot break a line
// of the output, move the cursor or hide in a terminal. Everything else is
// written as it is.
std::string Utf8(std::wstring_view text);

}  // namespace NPrintableText
