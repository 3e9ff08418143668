#include "visualizer/RenderingTurn.h"

#include <chrono>
#include <optional>

#include "platform/MessageWait.h"
#include "visualizer/TempFile.h"
#include "visualizer/VLumivarImpl.h"

namespace {

std::mutex& RenderingMutex() {
    static std::mutex mutex;
    return mutex;
}

thread_local bool tRendering = false;

}  // namespace

VRenderingTurn::VRenderingTurn(const std::wstring& tempDir) {
    if (tRendering) {
        return;
    }
    // A thread that owns windows keeps dispatching its messages meanwhile.
    NPlatform::LockDispatchingMessages(RenderingMutex());
    mLock = std::unique_lock<std::mutex>(RenderingMutex(), std::adopt_lock);
    // What may throw comes before the thread counts as rendering.
    const std::wstring lockFile = TempFilePath(tempDir, kTempLockFileName);
    mpLockFile = std::make_unique<NPlatform::VPrivateFile>(lockFile, NPlatform::VPrivateFile::VMode::Keep);
    const std::optional<std::chrono::milliseconds> limit = CommandTimeLimit();
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (limit) {
        deadline = std::chrono::steady_clock::now() + *limit;
    }
    tRendering = true;
    // Waits dispatching the thread's messages, as a command's wait does.
    const NPlatform::VPrivateFile::VLock lock = mpLockFile->LockExclusive(deadline);
    mHeld = lock == NPlatform::VPrivateFile::VLock::Held;
    if (lock == NPlatform::VPrivateFile::VLock::TimedOut) {
        ReportTurnTimeout(lockFile, *limit);
    }
}

VRenderingTurn::~VRenderingTurn() {
    mpLockFile.reset();  // closing it releases the lock
    if (mLock.owns_lock()) {
        tRendering = false;
    }
}
