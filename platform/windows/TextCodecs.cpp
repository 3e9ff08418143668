// Text codecs of the Windows platform layer: the code-page conversions are
// Windows's own; only file-system paths are made here.
#include <filesystem>
#include <string>

#include "platform/WidePath.h"

namespace NPlatform {

std::filesystem::path PathFromWide(const std::wstring& widePath) {
    // Paths are UTF-16 on Windows already: no conversion.
    return std::filesystem::path(widePath);
}

}  // namespace NPlatform
