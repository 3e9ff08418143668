// When a file was last written, for telling whether it changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/PlatformExport.h"

namespace NPlatform {

// When the regular file was last written, in the system's own units and as
// finely as it keeps them (Linux: nanoseconds; Windows: 100 ns); nullopt
// when there is no such file. Only for comparing two stamps of one file.
LUMIVAR_PLATFORM_API std::optional<std::int64_t> LastWriteStamp(const std::filesystem::path& file);

}  // namespace NPlatform
