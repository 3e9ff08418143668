// Text between the command line's UTF-8 and the component's UTF-16 wide text.
#pragma once

#include <string>
#include <string_view>

namespace NText {

// UTF-16 code units, one per wchar_t, as the component and the model hold them.
std::wstring ToWide(std::string_view utf8);

std::string ToUtf8(std::wstring_view wide);

}  // namespace NText
