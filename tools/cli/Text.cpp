/*
 * Converts text between UTF-8 and UTF-16 in two passes each way: a first call measures the result,
 * a second fills a string of that size, and a failed conversion comes back as an empty string.
 */
#include "tools/cli/Text.h"

#include <climits>
#include <stdexcept>

#include "platform/Platform.h"

namespace NText {

std::wstring ToWide(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    // The conversion call takes its length as an int, so a longer text must be stopped before the
    // cast below.
    if (utf8.size() > static_cast<std::size_t>(INT_MAX)) {
        throw std::length_error("text too long to convert");
    }
    const int length = static_cast<int>(utf8.size());
    // The explicit length means the view needs no terminator and none is counted: the two bytes of
    // "é" give 1.
    const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    if (needed <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    const int written = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), needed);
    wide.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return wide;
}

std::string ToUtf8(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    if (wide.size() > static_cast<std::size_t>(INT_MAX)) {
        throw std::length_error("text too long to convert");
    }
    const int length = static_cast<int>(wide.size());
    const int needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    const int written =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), needed, nullptr, nullptr);
    utf8.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return utf8;
}

}  // namespace NText
