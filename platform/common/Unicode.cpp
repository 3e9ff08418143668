// Whole-string UTF-8 / UTF-16 conversion on top of the platform's code-page
// functions; the same on every platform.
#include "platform/Unicode.h"

#include <climits>
#include <stdexcept>

#include "platform/Win32.h"

namespace NPlatform {

std::wstring WideFromUtf8(std::string_view utf8) {
    std::wstring wide;
    WideFromUtf8Into(utf8, wide);
    return wide;
}

void WideFromUtf8Into(std::string_view utf8, std::wstring& wide) {
    if (utf8.size() > static_cast<std::size_t>(INT_MAX)) {
        throw std::length_error("text too long to convert");
    }
    // UTF-8 never needs more UTF-16 units than it has bytes.
    const int length = static_cast<int>(utf8.size());
    wide.resize(utf8.size());
    const int written = length == 0 ? 0 : MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), length);
    wide.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
}

std::string Utf8FromWide(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    if (wide.size() > static_cast<std::size_t>(INT_MAX / 3)) {
        throw std::length_error("text too long to convert");
    }
    // One UTF-16 unit needs at most three bytes (a surrogate pair four for two).
    const int length = static_cast<int>(wide.size());
    std::string utf8(wide.size() * 3, '\0');
    const int written = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), length * 3, nullptr, nullptr);
    utf8.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return utf8;
}

}  // namespace NPlatform
