// Renderings that share a temporary directory take turns, since the names of
// the temporary files are fixed.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/PrivateFiles.h"

// Visualizers of one process take turns through one mutex, processes through
// an exclusive lock on a lock file in the directory. A thread that is
// rendering already (a host's message handler, dispatched while a command of
// that rendering runs, rendering with another visualizer) cannot wait for
// itself and gets no turn.
class VRenderingTurn {
public:
    explicit VRenderingTurn(const std::wstring& tempDir);
    ~VRenderingTurn();
    VRenderingTurn(const VRenderingTurn&) = delete;
    VRenderingTurn& operator=(const VRenderingTurn&) = delete;

    bool IsHeld() const { return mHeld; }

private:
    std::unique_lock<std::mutex> mLock;
    std::unique_ptr<NPlatform::VPrivateFile> mpLockFile;
    bool mHeld = false;
};
