// Console output of the Windows platform layer: whole lines to standard
// output and standard error.
//
// std::wcout converts through the C locale, which drops every non-ASCII
// character and fails the stream; so the line goes to the handle itself:
// UTF-16 to a console, UTF-8 to a file or pipe. What the process buffered in
// the standard streams is flushed first, to keep the order of lines.
#include <cstddef>
#include <string>

#include "platform/Console.h"
#include "platform/Unicode.h"
#include "platform/Win32.h"
#include "platform/common/Console.h"

namespace {

// Writes all bytes, also when the handle takes them in parts.
void WriteAll(HANDLE output, const char* pData, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(output, pData, chunk, &written, nullptr) || written == 0) {
            return;
        }
        pData += written;
        size -= written;
    }
}

}  // namespace

namespace NPlatform {

void WriteLine(VStandardStream stream, std::wstring_view text) {
    NPlatformCommon::FlushBuffered(stream);
    std::wstring line(text);
    line += L"\r\n";
    const HANDLE output = GetStdHandle(stream == VStandardStream::Error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD mode = 0;
    if (GetConsoleMode(output, &mode)) {
        DWORD written = 0;
        WriteConsoleW(output, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    const std::string bytes = Utf8FromWide(line);
    WriteAll(output, bytes.data(), bytes.size());
}

bool IsTerminal(VStandardStream stream) {
    const HANDLE output = GetStdHandle(stream == VStandardStream::Error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return output != nullptr && output != INVALID_HANDLE_VALUE && GetConsoleMode(output, &mode);
}

unsigned int TerminalColumns(VStandardStream stream) {
    const HANDLE output = GetStdHandle(stream == VStandardStream::Error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (output == nullptr || output == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(output, &info)) {
        return 0;
    }
    return static_cast<unsigned int>(info.srWindow.Right - info.srWindow.Left + 1);
}

}  // namespace NPlatform
