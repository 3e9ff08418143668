// Whole texts between UTF-8 and UTF-16, the same on every platform. Wide text
// is UTF-16 code units in wchar_t, also where wchar_t has 32 bits.
#pragma once

#include <string>
#include <string_view>

#include "platform/PlatformExport.h"

namespace NPlatform {

// Ill-formed input becomes U+FFFD. Throws std::length_error for texts beyond
// int range.
LUMIVAR_PLATFORM_API std::wstring WideFromUtf8(std::string_view utf8);
// The same into `wide`, whose contents it replaces and whose memory it
// reuses, so that converting text after text need not allocate.
LUMIVAR_PLATFORM_API void WideFromUtf8Into(std::string_view utf8, std::wstring& wide);
LUMIVAR_PLATFORM_API std::string Utf8FromWide(std::wstring_view wide);

}  // namespace NPlatform
