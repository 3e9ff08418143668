#include <signal.h>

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

}  // namespace NTestEnvironment
