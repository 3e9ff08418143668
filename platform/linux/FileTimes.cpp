// File times of the Linux platform layer.
#include <sys/stat.h>

#include "platform/FileTimes.h"

namespace NPlatform {

std::optional<std::int64_t> LastWriteStamp(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

}  // namespace NPlatform
