// The wait of the Linux platform layer: MsgWaitForMultipleObjects.
//
// Sleeps in ppoll on the processes' pidfds and, when dwWakeMask is nonzero,
// on the calling thread's queue eventfd. Handles are looked at first, lowest
// index first: an ended process stays signalled. Any nonzero wake mask counts
// every posted message. Up to 63 process handles (as on Windows);
// fWaitAll is not supported (WAIT_FAILED).
#include <poll.h>
#include <time.h>

#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Win32.h"
#include "platform/linux/Linux.h"

DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds,
                                DWORD dwWakeMask) {
    constexpr DWORD kMaxHandles = 63;
    if (fWaitAll != FALSE || nCount > kMaxHandles || (nCount > 0 && pHandles == nullptr)) {
        return WAIT_FAILED;
    }
    try {
        // The children stay alive (pidfds open) for the whole wait, even if
        // another thread closes the handles meanwhile.
        std::vector<std::shared_ptr<NLinuxPlatform::VChildProcess>> children;
        children.reserve(nCount);
        for (DWORD i = 0; i < nCount; ++i) {
            std::shared_ptr<NLinuxPlatform::VChildProcess> pChild = NLinuxPlatform::FindChild(pHandles[i]);
            if (!pChild) {
                return WAIT_FAILED;
            }
            children.push_back(std::move(pChild));
        }
        std::shared_ptr<NLinuxPlatform::VMessageQueue> pQueue;
        if (dwWakeMask != 0) {
            pQueue = NLinuxPlatform::CallingThreadQueue();
            if (!pQueue) {
                return WAIT_FAILED;
            }
        }
        std::vector<pollfd> fds;
        fds.reserve(nCount + 1);
        for (const auto& pChild : children) {
            fds.push_back(pollfd{pChild->PidFd(), POLLIN, 0});
        }
        if (pQueue) {
            fds.push_back(pollfd{pQueue->WakeFd(), POLLIN, 0});
        }

        const bool infinite = dwMilliseconds == INFINITE;
        timespec deadline{};
        ::clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += static_cast<time_t>(dwMilliseconds / 1000);
        deadline.tv_nsec += static_cast<long>(dwMilliseconds % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        for (;;) {
            timespec remaining{};
            if (!infinite) {
                timespec now{};
                ::clock_gettime(CLOCK_MONOTONIC, &now);
                remaining.tv_sec = deadline.tv_sec - now.tv_sec;
                remaining.tv_nsec = deadline.tv_nsec - now.tv_nsec;
                if (remaining.tv_nsec < 0) {
                    remaining.tv_sec -= 1;
                    remaining.tv_nsec += 1000000000L;
                }
                if (remaining.tv_sec < 0) {
                    remaining = timespec{0, 0};
                }
            }
            for (pollfd& fd : fds) {
                fd.revents = 0;
            }
            const int ready = ::ppoll(fds.data(), fds.size(), infinite ? nullptr : &remaining, nullptr);
            if (ready < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return WAIT_FAILED;
            }
            for (DWORD i = 0; i < nCount; ++i) {
                if ((fds[i].revents & POLLNVAL) != 0) {
                    return WAIT_FAILED;
                }
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                    return WAIT_OBJECT_0 + i;
                }
            }
            if (pQueue && (fds[nCount].revents & POLLIN) != 0 && pQueue->HasMessages()) {
                return WAIT_OBJECT_0 + nCount;
            }
            if (ready == 0) {
                return WAIT_TIMEOUT;
            }
            // A stale wake-up (the queue was emptied meanwhile): wait on.
        }
    } catch (...) {
        return WAIT_FAILED;
    }
}
