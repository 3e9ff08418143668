#include "visualizer/RenderingTurn.h"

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
    mLock = std::unique_lock<std::mutex>(RenderingMutex());
    // What may throw comes before the thread counts as rendering.
    mpLockFile = std::make_unique<NPlatform::VPrivateFile>(TempFilePath(tempDir, kTempLockFileName),
                                                           NPlatform::VPrivateFile::VMode::Keep);
    tRendering = true;
    mHeld = mpLockFile->LockExclusive();
}

VRenderingTurn::~VRenderingTurn() {
    mpLockFile.reset();  // closing it releases the lock
    if (mLock.owns_lock()) {
        tRendering = false;
    }
}
