/*
 * Compares two optional modification times by inequality, so a file whose time moved backwards
 * also counts as written.
 */
#include "tools/cli/render/FileStamp.h"

#include "platform/FileTimes.h"

VFileStamp VFileStamp::Of(const std::filesystem::path& file) {
    return VFileStamp(NPlatform::LastWriteStamp(file));
}

bool VFileStamp::IsWrittenSince(const VFileStamp& before) const {
    return mTime && (!before.mTime || *mTime != *before.mTime);
}
