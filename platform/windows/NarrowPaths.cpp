// Paths for programs that take narrow arguments, on Windows: the C runtime
// of such a program reads its command line in the ANSI code page, with a
// best fit or "?" for what the page lacks. A short name is made of
// characters every page holds.
#include "platform/NarrowPaths.h"
#include "platform/Win32.h"

namespace {

bool AnsiCodePageHolds(const std::wstring& text) {
    if (text.empty() || GetACP() == CP_UTF8) {
        return true;
    }
    BOOL usedDefault = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, &usedDefault);
    return length > 0 && !usedDefault;
}

}  // namespace

namespace NPlatform {

std::optional<std::wstring> NarrowArgumentPath(const std::wstring& path) {
    if (AnsiCodePageHolds(path)) {
        return path;
    }
    std::wstring shortPath(GetShortPathNameW(path.c_str(), nullptr, 0), L'\0');
    if (shortPath.empty()) {
        return std::nullopt;
    }
    const DWORD length = GetShortPathNameW(path.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
    if (length == 0 || length >= shortPath.size()) {
        return std::nullopt;
    }
    shortPath.resize(length);
    if (!AnsiCodePageHolds(shortPath)) {
        return std::nullopt;
    }
    return shortPath;
}

}  // namespace NPlatform
