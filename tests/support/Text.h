// UTF-16 (in wchar_t) from UTF-8, and back, through the platform layer's own
// conversion. For building test input; tests of the conversion itself keep an
// oracle of their own (tests/platform/TestText.h).
#pragma once

#include <string>

#include "platform/Unicode.h"

namespace NTestEnvironment {

inline std::wstring Wide(const std::string& utf8) {
    return NPlatform::WideFromUtf8(utf8);
}

inline std::string Utf8(const std::wstring& wide) {
    return NPlatform::Utf8FromWide(wide);
}

}  // namespace NTestEnvironment
