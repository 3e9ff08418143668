// Directories of one process of the Linux platform layer.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/ProcessDirs.h"

namespace NPlatform {

unsigned long CurrentProcessId() {
    return static_cast<unsigned long>(::getpid());
}

bool ProcessRuns(unsigned long id) {
    const auto pid = static_cast<pid_t>(id);
    if (pid <= 0 || static_cast<unsigned long>(pid) != id) {
        return false;
    }
    // A process of another user answers EPERM: it runs too.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool MakePrivateDirectory(const std::filesystem::path& dir) {
    // mkdir never follows a link in the last component, and the mode is
    // applied at creation, so the directory is never open to others.
    return ::mkdir(dir.c_str(), 0700) == 0;
}

bool SetTempDirectory(const std::filesystem::path& dir) {
    return ::setenv("TMPDIR", dir.c_str(), 1) == 0;
}

}  // namespace NPlatform
