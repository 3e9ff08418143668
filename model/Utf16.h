// Conversions that keep the model's text in UTF-16 code units, whatever the
// width of wchar_t. Internal to the model library.
#pragma once

#include <string>
#include <string_view>

namespace Kelmar::NUtf16 {

// Splits every unit above 0xFFFF into a surrogate pair; a unit that is no
// code point at all (above 0x10FFFF) becomes U+FFFD. Text that is already
// UTF-16 comes back unchanged.
std::wstring Normalize(std::wstring text);

// The length Normalize gives `text`, and Normalize's result written at
// `pOut` (room for that length), returning the end of what it wrote.
std::size_t NormalizedLength(std::wstring_view text);
wchar_t* NormalizeInto(std::wstring_view text, wchar_t* pOut);

}  // namespace Kelmar::NUtf16
