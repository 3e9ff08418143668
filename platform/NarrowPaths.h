// Paths as programs with narrow arguments receive them.
#pragma once

#include <optional>
#include <string>

#include "platform/PlatformExport.h"

namespace NPlatform {

// The path as a program whose main takes narrow arguments receives it
// whole: Windows passes such a program its command line in the ANSI code
// page, where a character the page lacks is lost. The path itself when the
// page holds it (always on Linux, whose arguments are UTF-8); else its short
// (8.3) name, where the volume keeps one and the file or directory exists;
// nullopt when neither serves.
LUMIVAR_PLATFORM_API std::optional<std::wstring> NarrowArgumentPath(const std::wstring& path);

}  // namespace NPlatform
