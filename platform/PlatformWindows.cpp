// The platform layer on Windows: every operation of Platform.h is Windows's
// own, through <windows.h>; only the two NPlatform helpers are defined here.
#include "platform/Platform.h"

#include <cstdio>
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
    // std::wcout converts through the C locale, which drops every non-ASCII
    // character and fails the stream; so the line goes to the handle itself:
    // UTF-16 to a console, UTF-8 to a file or pipe. What the host buffered
    // in the standard streams is flushed first, to keep the order of lines.
    std::cout.flush();
    std::wcout.flush();
    std::fflush(stdout);

    std::wstring line = pText;
    line += L"\r\n";
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(output, &mode)) {
        WriteConsoleW(output, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), bytes.data(), size, nullptr,
                        nullptr);
    WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace NPlatform
