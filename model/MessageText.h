// Loader messages on one line. Internal to the model library.
#pragma once

#include <string>
#include <string_view>

namespace Kelmar::NMessageText {

// The text with every byte that is not part of well-formed UTF-8, and every
// control character, written as \xHH, so it can stand in a one-line message.
std::string Printable(std::string_view text);

}  // namespace Kelmar::NMessageText
