// Message queues and windows of the Linux platform layer, and the window
// stand-in that hosts and tests use to make windows and post messages.
//
// Each thread gets a message queue at its first use of one (making a window,
// peeking, waiting, posting to itself). A queue holds posted messages in
// order and an eventfd that is readable exactly while messages are waiting,
// so the wait can sleep on it; any thread may post, the owner alone reads.
// At most 10000 messages wait in a queue, as on Windows; PostMessageW fails
// beyond that.
//
// A window is a table entry owned by the thread that made it: an enabled
// flag, the handler and the owner's queue. Its HWND is a number that is never
// reused and never dereferenced, so IsWindow on a destroyed window is FALSE.
// Only the owner thread may destroy a window (as on Windows); destroying drops
// the window's waiting messages and, when it was the foreground window,
// leaves no foreground window. A thread's windows are destroyed when it ends.
// No WM_DESTROY is sent.
//
// Locks: the window table's lock may be held while a queue's lock is taken,
// never the other way round; no lock is held while a handler runs, so a
// handler may destroy its window or post messages.
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Win32.h"
#include "platform/linux/Linux.h"
#include "platform/testing/WindowStandIn.h"

using NLinuxPlatform::NewObjectNumber;
using NLinuxPlatform::VMessageQueue;

namespace {

constexpr std::size_t kMaxQueuedMessages = 10000;

DWORD TickCount() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<DWORD>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                              static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

}  // namespace

namespace NLinuxPlatform {

VMessageQueue::VMessageQueue() : mWakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (mWakeFd < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

VMessageQueue::~VMessageQueue() {
    ::close(mWakeFd);
}

bool VMessageQueue::Post(const MSG& message) {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (!mAlive || mMessages.size() >= kMaxQueuedMessages) {
        return false;
    }
    mMessages.push_back(message);  // may throw; then nothing was posted
    if (mMessages.size() == 1) {
        Signal();
    }
    return true;
}

bool VMessageQueue::Peek(MSG* pMessage, HWND hWnd, UINT filterMin, UINT filterMax, bool remove) {
    const std::lock_guard<std::mutex> lock(mMutex);
    const auto matches = [&](const MSG& message) {
        const bool windowMatches =
            hWnd == nullptr || (hWnd == reinterpret_cast<HWND>(-1) ? message.hwnd == nullptr : message.hwnd == hWnd);
        const bool rangeMatches =
            (filterMin == 0 && filterMax == 0) || (message.message >= filterMin && message.message <= filterMax);
        return windowMatches && rangeMatches;
    };
    const auto it = std::find_if(mMessages.begin(), mMessages.end(), matches);
    if (it == mMessages.end()) {
        return false;
    }
    *pMessage = *it;
    if (remove) {
        mMessages.erase(it);
        if (mMessages.empty()) {
            Reset();
        }
    }
    return true;
}

bool VMessageQueue::HasMessages() {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (mMessages.empty()) {
        Reset();
        return false;
    }
    return true;
}

void VMessageQueue::DropMessagesFor(HWND hWnd) {
    const std::lock_guard<std::mutex> lock(mMutex);
    mMessages.erase(std::remove_if(mMessages.begin(), mMessages.end(),
                                   [hWnd](const MSG& message) { return message.hwnd == hWnd; }),
                    mMessages.end());
    if (mMessages.empty()) {
        Reset();
    }
}

void VMessageQueue::Close() {
    const std::lock_guard<std::mutex> lock(mMutex);
    mAlive = false;
    mMessages.clear();
    Reset();
}

void VMessageQueue::Signal() const {
    const std::uint64_t one = 1;
    while (::write(mWakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void VMessageQueue::Reset() const {
    std::uint64_t count = 0;
    while (::read(mWakeFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

}  // namespace NLinuxPlatform

namespace {

struct VWindow {
    std::shared_ptr<const NWindowStandIn::Handler> pHandler;
    std::shared_ptr<VMessageQueue> pQueue;  // the owner thread's
    bool enabled = true;
    DWORD threadId = 0;  // the owner thread's
};

struct VWindowTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, VWindow> windows;
    std::uintptr_t foreground = 0;
    // EnableWindow calls for a handle that was no window: on Windows such a
    // handle may name another window by then.
    unsigned long enableCallsOnNoWindow = 0;
};

VWindowTable& Windows() {
    static VWindowTable* const pTable = new VWindowTable;  // never destroyed
    return *pTable;
}

std::uintptr_t WindowNumber(HWND hWnd) {
    return reinterpret_cast<std::uintptr_t>(hWnd);
}

// Destroys the windows of a thread that ends and closes its queue.
void EndThreadWindows(const std::shared_ptr<VMessageQueue>& pQueue) {
    std::vector<VWindow> ended;  // released after the lock
    {
        VWindowTable& table = Windows();
        const std::lock_guard<std::mutex> lock(table.mutex);
        for (auto it = table.windows.begin(); it != table.windows.end();) {
            if (it->second.pQueue == pQueue) {
                if (table.foreground == it->first) {
                    table.foreground = 0;
                }
                try {
                    ended.push_back(std::move(it->second));
                } catch (...) {
                    // released under the lock instead
                }
                it = table.windows.erase(it);
            } else {
                ++it;
            }
        }
    }
    pQueue->Close();
}

class VThreadState {
public:
    VThreadState() = default;
    ~VThreadState() {
        if (mpQueue) {
            EndThreadWindows(mpQueue);
        }
    }
    VThreadState(const VThreadState&) = delete;
    VThreadState& operator=(const VThreadState&) = delete;

    // The calling thread's queue, made at first use; null when none can be had.
    const std::shared_ptr<VMessageQueue>& Queue() {
        if (!mpQueue) {
            try {
                mpQueue = std::make_shared<VMessageQueue>();
            } catch (...) {
                mpQueue.reset();
            }
        }
        return mpQueue;
    }

private:
    std::shared_ptr<VMessageQueue> mpQueue;
};

VThreadState& ThreadState() {
    thread_local VThreadState state;
    return state;
}

}  // namespace

std::shared_ptr<VMessageQueue> NLinuxPlatform::CallingThreadQueue() {
    return ThreadState().Queue();
}

namespace NWindowStandIn {

HWND CreateWindow(Handler handler) {
    try {
        const std::shared_ptr<VMessageQueue>& pQueue = ThreadState().Queue();
        if (!pQueue) {
            return nullptr;
        }
        VWindow window{std::make_shared<const Handler>(std::move(handler)), pQueue, true, GetCurrentThreadId()};
        const std::uintptr_t number = NewObjectNumber();
        VWindowTable& table = Windows();
        const std::lock_guard<std::mutex> lock(table.mutex);
        table.windows.emplace(number, std::move(window));
        return reinterpret_cast<HWND>(number);
    } catch (...) {
        return nullptr;
    }
}

BOOL DestroyWindow(HWND hWnd) {
    std::optional<VWindow> ended;  // released after the lock
    VWindowTable& table = Windows();
    const std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.windows.find(WindowNumber(hWnd));
    if (it == table.windows.end() || it->second.pQueue != ThreadState().Queue()) {
        return FALSE;  // not a window, or another thread's
    }
    it->second.pQueue->DropMessagesFor(hWnd);
    if (table.foreground == it->first) {
        table.foreground = 0;
    }
    ended.emplace(std::move(it->second));
    table.windows.erase(it);
    return TRUE;
}

BOOL SetForegroundWindow(HWND hWnd) {
    VWindowTable& table = Windows();
    const std::lock_guard<std::mutex> lock(table.mutex);
    if (hWnd != nullptr && table.windows.find(WindowNumber(hWnd)) == table.windows.end()) {
        return FALSE;
    }
    table.foreground = WindowNumber(hWnd);
    return TRUE;
}

BOOL PostMessageW(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const MSG posted{hWnd, message, wParam, lParam, TickCount(), POINT{0, 0}};
    try {
        if (hWnd == nullptr) {
            // A thread message, for the calling thread's own queue.
            const std::shared_ptr<VMessageQueue>& pQueue = ThreadState().Queue();
            return pQueue && pQueue->Post(posted) ? TRUE : FALSE;
        }
        VWindowTable& table = Windows();
        const std::lock_guard<std::mutex> lock(table.mutex);
        const auto it = table.windows.find(WindowNumber(hWnd));
        if (it == table.windows.end()) {
            return FALSE;
        }
        return it->second.pQueue->Post(posted) ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}

unsigned long EnableCallsOnNoWindow() {
    VWindowTable& table = Windows();
    const std::lock_guard<std::mutex> lock(table.mutex);
    return table.enableCallsOnNoWindow;
}

}  // namespace NWindowStandIn

HWND GetForegroundWindow() {
    VWindowTable& table = Windows();
    const std::lock_guard<std::mutex> lock(table.mutex);
    return reinterpret_cast<HWND>(table.foreground);
}

BOOL IsWindow(HWND hWnd) {
    VWindowTable& table = Windows();
    const std::lock_guard<std::mutex> lock(table.mutex);
    return table.windows.find(WindowNumber(hWnd)) != table.windows.end() ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hWnd) {
    VWindowTable& table = Windows();
    const std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.windows.find(WindowNumber(hWnd));
    return it != table.windows.end() && it->second.enabled ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
    VWindowTable& table = Windows();
    const std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.windows.find(WindowNumber(hWnd));
    if (it == table.windows.end()) {
        ++table.enableCallsOnNoWindow;
        return FALSE;
    }
    const bool wasDisabled = !it->second.enabled;
    it->second.enabled = bEnable != FALSE;
    return wasDisabled ? TRUE : FALSE;  // nonzero: the window was disabled before
}

DWORD GetWindowThreadProcessId(HWND hWnd, DWORD* lpdwProcessId) {
    VWindowTable& table = Windows();
    const std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.windows.find(WindowNumber(hWnd));
    if (it == table.windows.end()) {
        return 0;
    }
    if (lpdwProcessId != nullptr) {
        *lpdwProcessId = GetCurrentProcessId();
    }
    return it->second.threadId;
}

DWORD GetCurrentThreadId() {
    return static_cast<DWORD>(::gettid());
}

BOOL IsGUIThread(BOOL /*bConvert*/) {
    const DWORD self = GetCurrentThreadId();
    VWindowTable& table = Windows();
    const std::lock_guard<std::mutex> lock(table.mutex);
    return std::any_of(table.windows.begin(), table.windows.end(),
                       [self](const auto& entry) { return entry.second.threadId == self; })
               ? TRUE
               : FALSE;
}

BOOL PeekMessageW(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    if (lpMsg == nullptr) {
        return FALSE;
    }
    const std::shared_ptr<VMessageQueue>& pQueue = ThreadState().Queue();
    if (!pQueue) {
        return FALSE;
    }
    return pQueue->Peek(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* lpMsg) {
    // No character messages are made; key messages count as translated.
    if (lpMsg == nullptr) {
        return FALSE;
    }
    constexpr UINT kKeyUp = 0x0101;
    constexpr UINT kSysKeyDown = 0x0104;
    constexpr UINT kSysKeyUp = 0x0105;
    const UINT message = lpMsg->message;
    return message == WM_KEYDOWN || message == kKeyUp || message == kSysKeyDown || message == kSysKeyUp ? TRUE : FALSE;
}

LRESULT DispatchMessageW(const MSG* lpMsg) {
    if (lpMsg == nullptr || lpMsg->hwnd == nullptr) {
        return 0;
    }
    std::shared_ptr<const NWindowStandIn::Handler> pHandler;
    {
        VWindowTable& table = Windows();
        const std::lock_guard<std::mutex> lock(table.mutex);
        const auto it = table.windows.find(WindowNumber(lpMsg->hwnd));
        if (it == table.windows.end()) {
            return 0;  // destroyed meanwhile
        }
        pHandler = it->second.pHandler;
    }
    if (!pHandler || !*pHandler) {
        return 0;
    }
    // The handler is kept alive by pHandler even if it destroys its window.
    return (*pHandler)(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}
