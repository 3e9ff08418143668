// Lines of text to the process's standard output and standard error.
#pragma once

#include <string_view>

#include "platform/PlatformExport.h"

namespace NPlatform {

enum class VStandardStream { Output, Error };

// Writes a line of UTF-16 text and the platform's line end to standard output
// or standard error, whole, after what the process buffered in that stream's
// C and C++ streams, whatever their orientation; those streams are left
// usable. UTF-16 to a Windows console, UTF-8 elsewhere. A closed reader ends
// nothing.
LUMIVAR_PLATFORM_API void WriteLine(VStandardStream stream, std::wstring_view text);

// Whether the stream is a terminal (Windows: a console), where a line may be
// redrawn in place.
LUMIVAR_PLATFORM_API bool IsTerminal(VStandardStream stream);

// The width of the terminal the stream writes to, in columns; 0 when it is
// not a terminal or the width is not known.
LUMIVAR_PLATFORM_API unsigned int TerminalColumns(VStandardStream stream);

// WriteLine to standard output; nothing for null.
LUMIVAR_PLATFORM_API void EchoLine(const wchar_t* pText);

}  // namespace NPlatform
