// Waits of the user-interface thread that keep its messages flowing.
//
// A byte-range or flock lock offers nothing a message wait can sleep on
// (Windows: a synchronous handle has no lock event, and Wine does not
// implement the asynchronous lock wait), so the lock wait tries the lock and
// sleeps in a message wait between tries, waking at once for input.
#include <algorithm>

#include "platform/MessageWait.h"
#include "platform/PrivateFiles.h"
#include "platform/Win32.h"

namespace {

// How long a lock wait sleeps between tries when no input arrives.
constexpr std::chrono::milliseconds kLockRetryInterval{25};
// The same for a lock of this process, released soon after its holder's
// rendering ends.
constexpr DWORD kMutexRetryMs = 5;

}  // namespace

namespace NPlatform {

void DispatchWaitingMessages() {
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void LockDispatchingMessages(std::mutex& mutex) {
    if (mutex.try_lock()) {
        return;
    }
    if (!IsGUIThread(FALSE)) {
        mutex.lock();
        return;
    }
    do {
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, kMutexRetryMs, 0xFF) == WAIT_OBJECT_0) {
            DispatchWaitingMessages();
        }
    } while (!mutex.try_lock());
}

VPrivateFile::VLock VPrivateFile::LockExclusive(std::optional<std::chrono::steady_clock::time_point> deadline) {
    for (;;) {
        switch (TryLockExclusive()) {
            case VTry::Held:
                return VLock::Held;
            case VTry::Failed:
                return VLock::Failed;
            case VTry::Busy:
                break;
        }
        auto sleep = kLockRetryInterval;
        if (deadline) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return VLock::TimedOut;
            }
            sleep = std::min(sleep, left);
        }
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(sleep.count()), 0xFF) == WAIT_OBJECT_0) {
            DispatchWaitingMessages();
        }
    }
}

}  // namespace NPlatform
