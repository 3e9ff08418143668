// The component's messages on standard error, through the logging library,
// with a count of its errors (a missing interpreter, a command that failed,
// was ended by a signal or by the time limit).
#pragma once

namespace NLogWatch {

// Logging from construction to destruction. Entries go to standard error as
// "lumivar: LEVEL CODE: text", a message for the user; with source positions
// shown, as the logging library's default writes them ("file:line: LEVEL
// CODE: text"), for a report of a fault.
class VScope {
public:
    VScope();
    ~VScope();
    VScope(const VScope&) = delete;
    VScope& operator=(const VScope&) = delete;
};

// Whether entries show the source position they were logged at; off until
// set.
void ShowSourcePositions(bool show);

// Error entries logged so far.
unsigned long ErrorCount();

}  // namespace NLogWatch
