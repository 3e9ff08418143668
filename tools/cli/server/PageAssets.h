// The files of the served page, built into the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace NPageAssets {

struct VAsset {
    std::string_view mContentType;
    std::string_view mBytes;
};

// The file served at `path` ("/" is the page itself); nullopt for any other.
std::optional<VAsset> Find(const std::string& path);

}  // namespace NPageAssets
