// A temporary directory of this process's own, so that renderings of
// different processes never share the component's temporary files or wait
// for each other's turn.
#pragma once

#include <filesystem>
#include <string>

// Made inside the user's temporary directory (what GetTempPathW gives) as
// "lumivar-run-PID-N", private to the user, and made the process's
// temporary directory, so that visualizers created afterwards and the
// commands they run use it. Removed with its contents when destroyed; such
// directories whose process no longer runs (one killed outright) are removed
// when the next is made. Make it before any other thread runs.
class VProcessTempDir {
public:
    VProcessTempDir();
    ~VProcessTempDir();
    VProcessTempDir(const VProcessTempDir&) = delete;
    VProcessTempDir& operator=(const VProcessTempDir&) = delete;

    // False when no directory could be made: the process then keeps the
    // user's temporary directory, shared with the user's other processes.
    bool IsMade() const { return !mPath.empty(); }
    // Empty when none was made.
    const std::filesystem::path& Path() const { return mPath; }

    // The name's beginning, before the process id.
    static constexpr const char* Prefix = "lumivar-run-";

private:
    std::filesystem::path mPath;
};

// What to say when the component could not prepare a drawing: the temporary
// directory it was refused, with the reason, when that is why.
std::string UnpreparedDrawingMessage();
