// File-system paths from the component's UTF-16 paths.
#pragma once

#include <filesystem>
#include <string>

#include "platform/PlatformExport.h"

namespace NPlatform {

// A file-system path from a UTF-16 path: the wide path itself on Windows,
// its UTF-8 form elsewhere.
LUMIVAR_PLATFORM_API std::filesystem::path PathFromWide(const std::wstring& widePath);

}  // namespace NPlatform
