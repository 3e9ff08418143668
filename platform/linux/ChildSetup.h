// What a child started by StartProgram does before its exec, however it was
// made (Spawn.cpp's clone, or SpawnThreadSanitizer.cpp's fork): system calls
// only, as a child sharing its parent's memory may make, and on a stack the
// address sanitizer does not know (it would warn at the _exit).
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/Linux.h"

namespace NLinuxPlatform {

// Sets every caught signal back to its default. The C library refuses to
// touch its own two signals, whose handlers ignore signals from other
// processes; they are left as they are.
__attribute__((no_sanitize("address"))) inline void ResetCaughtSignals() {
    for (int signal = 1; signal < _NSIG; ++signal) {
        if (signal == SIGKILL || signal == SIGSTOP) {
            continue;
        }
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_DFL ||
            current.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        ::sigaction(signal, &standard, nullptr);
    }
}

// The child's start as `options` ask, its caught signals reset and no signal
// blocked; false, with errno set, when a step failed (the parent already
// gone included, as ESRCH).
__attribute__((no_sanitize("address"))) inline bool PrepareChild(const VStartOptions& options) {
    ResetCaughtSignals();
    bool ready = !options.newProcessGroup || ::setpgid(0, 0) == 0;
    if (ready && options.parentDeathSignal != 0) {
        ready = ::prctl(PR_SET_PDEATHSIG, options.parentDeathSignal) == 0;
        if (ready && ::getppid() != options.parent) {
            errno = ESRCH;
            ready = false;
        }
    }
    for (int stream = 0; ready && stream < 3; ++stream) {
        const int from = options.standardStreams[stream];
        ready = from < 0 || ::dup2(from, stream) == stream;
    }
    ready = ready && (options.pDirectory == nullptr || ::chdir(options.pDirectory) == 0);
    sigset_t none;
    sigemptyset(&none);
    return ready && ::sigprocmask(SIG_SETMASK, &none, nullptr) == 0;
}

}  // namespace NLinuxPlatform
