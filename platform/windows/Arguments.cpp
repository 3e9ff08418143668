// Program arguments of the Windows platform layer: from the UTF-16 command
// line, so that no character is lost to the ANSI code page of main's argv.
#include "platform/Arguments.h"
#include "platform/Unicode.h"
#include "platform/Win32.h"

#include <shellapi.h>

namespace NPlatform {

std::vector<std::string> ProgramArguments(int argc, const char* const* argv) {
    int count = 0;
    wchar_t** pWide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (pWide == nullptr) {
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(Utf8FromWide(pWide[i]));
    }
    LocalFree(pWide);
    return arguments;
}

}  // namespace NPlatform
