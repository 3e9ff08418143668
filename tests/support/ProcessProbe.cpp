/*
 * Polls process ids read from a file until none of them runs. An empty list counts as ended at
 * once.
 */
#include "tests/support/ProcessProbe.h"

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/Files.h"

namespace NTestEnvironment {

std::vector<pid_t> ReadPids(const std::filesystem::path& file) {
    std::vector<pid_t> pids;
    std::istringstream in(ReadFile(file));
    // Reading stops at the end or at the first word that is not a number.
    for (pid_t pid = 0; in >> pid;) {
        pids.push_back(pid);
    }
    return pids;
}

bool AllEnd(const std::vector<pid_t>& pids) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        bool running = false;
        for (const pid_t pid : pids) {
            running = running || IsRunning(pid);
        }
        if (!running) {
            return true;
        }
        // Checked only after a look at the processes, so one that ends late still counts.
        if (std::chrono::steady_clock::now() > bound) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace NTestEnvironment
