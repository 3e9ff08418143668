// File times of the Windows platform layer: GetFileAttributesExW keeps
// 100 ns, where std::filesystem::last_write_time of MinGW's GCC 12 keeps
// whole seconds.
#include "platform/FileTimes.h"
#include "platform/Win32.h"

namespace NPlatform {

std::optional<std::int64_t> LastWriteStamp(const std::filesystem::path& file) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                     data.ftLastWriteTime.dwLowDateTime);
}

}  // namespace NPlatform
