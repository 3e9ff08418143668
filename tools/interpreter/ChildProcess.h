// A program started as a child process, with no shell in between. The child
// inherits standard input, output and error and the environment, and is sent
// SIGKILL when the interpreter ends before it (the parent-death signal).
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

class VChildProcess {
public:
    VChildProcess() = default;
    VChildProcess(const VChildProcess&) = delete;
    VChildProcess& operator=(const VChildProcess&) = delete;
    // A child still running is waited for, so that none is left behind.
    ~VChildProcess();

    // Starts the program `words[0]` with the argument vector `words`. A name
    // without "/" is looked up on PATH, one with "/" is used as given.
    // Returns 0, or the errno value that explains why it did not start
    // (ENOENT: no such program). Only one program per object.
    int Start(const std::vector<std::string>& words);

    // Waits until the child has ended and returns its exit status, or 128
    // plus the signal number when a signal ended it. Only after Start has
    // returned 0, and only once.
    int Wait();

private:
    pid_t mPid = -1;
};
