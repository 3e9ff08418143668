// lumivar render or diff ended by SIGINT, SIGTERM or SIGHUP while it draws:
// the drawing's temporary files and the output begun are removed before the
// program ends by the signal, as it would have without this. The commands
// then running end with the program (the component runs them so). Nothing on
// Windows.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

namespace NOutputSignals {

// While it lives, those signals are taken by a thread of its own, which
// deletes the component's two temporary files in the temporary directory
// (the rendering holds its turn there, so they are this rendering's) and
// `files` (the staged output, what the command writes beside it), then
// `privateDir` (the process's own temporary directory, or empty) with the
// lock file in it, and ends the program by the signal.
class VCleanupOnSignal {
public:
    VCleanupOnSignal(const std::vector<std::filesystem::path>& files, const std::filesystem::path& privateDir);
    ~VCleanupOnSignal();
    VCleanupOnSignal(const VCleanupOnSignal&) = delete;
    VCleanupOnSignal& operator=(const VCleanupOnSignal&) = delete;

private:
    struct VState;
    std::unique_ptr<VState> mpState;
};

}  // namespace NOutputSignals
