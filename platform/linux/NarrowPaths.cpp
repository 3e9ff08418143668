// Paths for programs that take narrow arguments, on Linux: arguments are
// UTF-8 bytes, which hold every path.
#include "platform/NarrowPaths.h"

namespace NPlatform {

std::optional<std::wstring> NarrowArgumentPath(const std::wstring& path) {
    return path;
}

}  // namespace NPlatform
