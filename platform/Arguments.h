// The program's arguments as UTF-8 text.
#pragma once

#include <string>
#include <vector>

#include "platform/PlatformExport.h"

namespace NPlatform {

// The program's arguments, the program's name first, in UTF-8: main's argv
// on Linux; on Windows the UTF-16 command line (GetCommandLineW) split as
// the C runtime splits it, since main's argv there is in the ANSI code page.
LUMIVAR_PLATFORM_API std::vector<std::string> ProgramArguments(int argc, const char* const* argv);

}  // namespace NPlatform
