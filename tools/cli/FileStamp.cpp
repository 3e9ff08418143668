#include "tools/cli/FileStamp.h"

#include <system_error>

VFileStamp VFileStamp::Of(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return VFileStamp(false, {});
    }
    const std::filesystem::file_time_type time = std::filesystem::last_write_time(file, error);
    return error ? VFileStamp(false, {}) : VFileStamp(true, time);
}

bool VFileStamp::IsWrittenSince(const VFileStamp& before) const {
    return mExists && (!before.mExists || mTime != before.mTime);
}
