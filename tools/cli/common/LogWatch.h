// The component's messages on standard error, through the logging library,
// with a count of its errors (a missing interpreter, a command that failed,
// was ended by a signal or by the time limit).
#pragma once

namespace NLogWatch {

// Logging from construction to destruction, entries written as the logging
// library's default does.
class VScope {
public:
    VScope();
    ~VScope();
    VScope(const VScope&) = delete;
    VScope& operator=(const VScope&) = delete;
};

// Error entries logged so far.
unsigned long ErrorCount();

}  // namespace NLogWatch
