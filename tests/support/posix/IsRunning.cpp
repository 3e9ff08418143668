#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <string>

#include "tests/support/ProcessProbe.h"

namespace NTestEnvironment {

bool IsRunning(pid_t pid) {
    if (::kill(pid, 0) != 0) {
        return false;
    }
    // The state is the third field of /proc/PID/stat.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    for (int i = 0; i < 3 && stat >> field; ++i) {
    }
    return field != "Z" && field != "X";
}

pid_t UnreapedChild() {
    siginfo_t ended{};
    if (::waitid(P_ALL, 0, &ended, WEXITED | WNOHANG | WNOWAIT) != 0) {
        return 0;  // no child at all
    }
    return ended.si_pid;
}

}  // namespace NTestEnvironment
