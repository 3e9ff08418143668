// Runs of the command interpreter, with the safeguards the component needs.
#pragma once

#include <memory>
#include <string>

#include "platform/PlatformExport.h"
#include "platform/Win32.h"

namespace NPlatform {

// The log entry for a command interpreter that "ComSpec" does not name:
// what to set it to on this system. Whether the text ends with a line end
// is part of it (Windows hosts' logs expect one; elsewhere the sinks end
// their lines themselves).
LUMIVAR_PLATFORM_API const wchar_t* MissingInterpreterMessage();

// How a command run through VCommandProcess came to its end.
struct VCommandOutcome {
    enum class VEnd { Running, Exited, Signalled };
    VEnd end = VEnd::Running;
    // The exit status, or the number of the signal that ended it.
    unsigned long code = 0;
    // The last lines (at most 10) the command wrote to its standard error.
    std::wstring errorTail;
};

// One run of the command interpreter with the safeguards the component
// needs: standard input and output are the null device and standard error
// is captured, never the host's; the interpreter and every process it starts
// form one tree (Windows: a job object; Linux: a process group of its own)
// that is ended by Terminate, by the destructor (what is left of it), and by
// the host's own end (Windows: the job ends with its last handle; Linux: the
// interpreter gets the parent-death signal and passes it on to its
// children). Otherwise the interpreter starts without a window and with the
// host's environment and directory.
class LUMIVAR_PLATFORM_API VCommandProcess {
public:
    VCommandProcess();
    ~VCommandProcess();
    VCommandProcess(const VCommandProcess&) = delete;
    VCommandProcess& operator=(const VCommandProcess&) = delete;

    // Starts `interpreter` with the writable command line `pCommandLine`;
    // false when nothing was started. Once per object.
    bool Start(const std::wstring& interpreter, wchar_t* pCommandLine);
    // After a Start that gave false: the system's error code of the step
    // that failed (Windows: GetLastError; Linux: errno); 0 when Start was
    // refused before any system call (a second Start, no command line).
    unsigned long StartError() const;
    // The interpreter's process handle, signalled when it has ended, for the
    // wait; null before a successful Start.
    HANDLE Process() const;
    // Ends the whole tree now (the interpreter alone when RunsAsATree is
    // false).
    void Terminate();
    // After a successful Start: whether the interpreter and what it starts
    // form a tree of their own. False on Windows when the process could not
    // join a job of its own (a host inside a job that allows no nested one):
    // the command then runs without, rather than not at all.
    bool RunsAsATree() const;
    // Why it does not: the system's error code; 0 when it does.
    unsigned long TreeError() const;
    // The outcome so far; Running until the interpreter has ended.
    VCommandOutcome Outcome() const;

private:
    struct VState;
    std::unique_ptr<VState> mpState;
};

}  // namespace NPlatform
