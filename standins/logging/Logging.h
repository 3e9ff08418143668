// The host's logging library: entries with a source position, a code and a
// level go to the sink installed at initialisation.
#pragma once

#include <functional>
#include <string>

#include "standins/logging/LoggingExport.h"

namespace Logging {

enum VLevel : unsigned int {
    Error = 0,
    Warning = 1,
    Info = 2,
    Debug = 3,
};

struct VEntry {
    std::string file;
    unsigned long line;
    unsigned long code;
    VLevel level;
    std::wstring text;
};

using VSink = std::function<void(const VEntry&)>;

// Starts logging. Without a sink, entries go to standard error as UTF-8, one
// per line: "file:line: level code: text". A second call replaces the sink.
LUMIVAR_LOGGING_API void Initialize(VSink sink = {});

// The sink Initialize installs by default, for sinks that add to it.
LUMIVAR_LOGGING_API void WriteToStandardError(const VEntry& entry);

// Stops logging; entries are dropped until the next Initialize.
LUMIVAR_LOGGING_API void Shutdown();

LUMIVAR_LOGGING_API bool LoggingIsInitialized();

// Hands one entry to the sink; does nothing while logging is not initialised.
LUMIVAR_LOGGING_API void Log(const char* file, unsigned long line, unsigned long code, VLevel level,
                             const wchar_t* text);

}  // namespace Logging
