// Whether a file was written between two moments: its existence and
// modification time, taken before and after, as finely as the system keeps
// it (a rewrite within the same second counts).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

class VFileStamp {
public:
    static VFileStamp Of(const std::filesystem::path& file);

    // True when the file exists now and did not exist at `before`, or has
    // been modified since.
    bool IsWrittenSince(const VFileStamp& before) const;

private:
    explicit VFileStamp(std::optional<std::int64_t> time) : mTime(time) {}

    std::optional<std::int64_t> mTime;  // nullopt: no regular file
};
