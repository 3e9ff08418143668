// Whether a file was written between two moments: its existence and
// modification time, taken before and after.
#pragma once

#include <filesystem>

class VFileStamp {
public:
    static VFileStamp Of(const std::filesystem::path& file);

    // True when the file exists now and did not exist at `before`, or has
    // been modified since.
    bool IsWrittenSince(const VFileStamp& before) const;

private:
    VFileStamp(bool exists, std::filesystem::file_time_type time) : mExists(exists), mTime(time) {}

    bool mExists;
    std::filesystem::file_time_type mTime;
};
