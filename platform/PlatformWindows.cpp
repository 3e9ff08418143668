// The platform layer on Windows: every operation of Platform.h is Windows's
// own, through <windows.h>; only the two NPlatform helpers are defined here.
#include "platform/Platform.h"

#include <filesystem>
#include <iostream>
#include <string>

namespace NPlatform {

std::filesystem::path PathFromWide(const std::wstring& widePath) {
    // Paths are UTF-16 on Windows already: no conversion.
    return std::filesystem::path(widePath);
}

void EchoLine(const wchar_t* pText) {
    if (pText == nullptr) {
        return;
    }
    // A text that the stream cannot convert sets a failbit; clear it before
    // and after so that neither this line nor the host's later output is
    // lost to an earlier failure.
    std::wcout.clear();
    std::wcout << pText << std::endl;
    std::wcout.clear();
}

}  // namespace NPlatform
