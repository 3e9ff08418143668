// Programs run as jobs of their own, each with its own temporary directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/PlatformExport.h"

namespace NPlatform {

// A program run as a job of its own: started with its argument vector, the
// caller's environment and directory, but a temporary directory of its own
// (the one GetTempPathW gives it: Linux TMPDIR, Windows TMP and TEMP),
// standard input and output on the null device and standard error into a
// file. Waited for by Wait, or by the destructor.
//
// Linux: the program leads a process group of its own, and gets SIGTERM
// when the thread that started it ends, however it ends (a caller killed
// outright included); one whose caller is gone before that is armed does not
// run.
class LUMIVAR_PLATFORM_API VProgramRun {
public:
    VProgramRun() = default;
    ~VProgramRun();
    VProgramRun(const VProgramRun&) = delete;
    VProgramRun& operator=(const VProgramRun&) = delete;

    // Starts `program` (its path, no search) with `arguments` (UTF-8, after
    // the program's own name); 0, or the system's error code when it did not
    // start. Once per object.
    unsigned long Start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                        const std::filesystem::path& tempDir, const std::filesystem::path& errorFile);
    // Waits until it has ended: its exit status, or 128 plus the signal's
    // number (Linux) when a signal ended it. Only after a Start that gave 0,
    // and once.
    int Wait();
    // Asks the program to end, from any thread, at any time: SIGTERM to its
    // process group (Linux), or the process terminated (Windows). Nothing
    // when it is not started or already waited for.
    void Stop();

private:
    std::mutex mMutex;          // Stop against the end of Wait
    std::intptr_t mChild = -1;  // Linux: the pid; Windows: the process handle
};

}  // namespace NPlatform
