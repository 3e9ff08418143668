/*
 * Converts test text between UTF-8 and wide strings in a single call each way: the buffer is made
 * for the worst case and then cut to the returned length.
 */
#include "tests/support/Text.h"

#include "platform/Platform.h"

namespace NTestEnvironment {

std::wstring Wide(const std::string& utf8) {
    // Empty input returns early, as the conversion call takes a length of zero for an error.
    if (utf8.empty()) {
        return {};
    }
    std::wstring wide(utf8.size(), L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                                           static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(length));
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    // Three bytes per unit is the worst case.
    std::string utf8(wide.size() * 3, '\0');
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                                           static_cast<int>(utf8.size()), nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(length));
    return utf8;
}

}  // namespace NTestEnvironment
