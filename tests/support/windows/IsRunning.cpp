/*
 * Tells whether a process is running from its exit code, which reads STILL_ACTIVE until it ends.
 */
#include <windows.h>

#include "tests/support/ProcessProbe.h"

namespace NTestEnvironment {

bool IsRunning(pid_t pid) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // A pid that cannot be opened counts as not running.
    if (process == nullptr) {
        return false;
    }
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

}  // namespace NTestEnvironment
