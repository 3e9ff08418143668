// Handles and processes of the Linux platform layer.
//
// A HANDLE is a number in a process-wide table, never a pointer to memory:
// CloseHandle and the wait look the number up, so a stale or made-up handle
// gives FALSE or WAIT_FAILED and nothing is dereferenced. Numbers are never
// reused (windows draw from the same counter, so no HWND equals a HANDLE).
//
// The layer's own starts (StartProgram) hand their children to AdoptChild,
// whose process handle shares one VChildProcess, which owns the pidfd. When
// the handle is closed the pidfd is closed and the child reaped if it has
// ended; a child still running then is handed to a detached thread that
// reaps it when it ends, so that no zombie stays behind. The handle is
// signalled when the process has ended.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/Win32.h"
#include "platform/linux/Linux.h"

using NLinuxPlatform::NewObjectNumber;
using NLinuxPlatform::VChildProcess;

namespace {

std::atomic<std::uintptr_t> gNextObjectNumber{0x1000};

struct VHandleTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<VChildProcess>> entries;
};

VHandleTable& Handles() {
    static VHandleTable* const pTable = new VHandleTable;  // never destroyed
    return *pTable;
}

}  // namespace

namespace NLinuxPlatform {

void ReapChild(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

void AbandonChild(pid_t pid) {
    ::kill(pid, SIGKILL);
    ReapChild(pid);
}

std::uintptr_t NewObjectNumber() {
    return gNextObjectNumber.fetch_add(4, std::memory_order_relaxed);
}

VChildProcess::~VChildProcess() {
    ::close(mPidFd);
    Reap();
}

void VChildProcess::Reap() const noexcept {
    int status = 0;
    pid_t result = 0;
    do {
        result = ::waitpid(mPid, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result != 0) {
        return;  // reaped now, or by someone else (ECHILD)
    }
    try {
        std::thread([pid = mPid] { ReapChild(pid); }).detach();
    } catch (...) {
        // No thread to be had: the child stays a zombie once it ends.
    }
}

std::shared_ptr<VChildProcess> FindChild(HANDLE handle) {
    VHandleTable& table = Handles();
    const std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.entries.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == table.entries.end() ? nullptr : it->second;
}

namespace {

// The record of a child just started, which owns pidFd from now on; null,
// with the child abandoned, when there is no memory for it.
std::shared_ptr<VChildProcess> RecordChild(pid_t pid, int pidFd) {
    try {
        return std::make_shared<VChildProcess>(pid, pidFd);
    } catch (...) {
        ::close(pidFd);
        AbandonChild(pid);
        return nullptr;
    }
}

}  // namespace

HANDLE AdoptChild(pid_t pid, int pidFd) {
    const std::shared_ptr<VChildProcess> pChild = RecordChild(pid, pidFd);
    if (pChild == nullptr) {
        return nullptr;
    }
    const std::uintptr_t number = NewObjectNumber();
    try {
        VHandleTable& table = Handles();
        const std::lock_guard<std::mutex> lock(table.mutex);
        table.entries.emplace(number, pChild);
    } catch (...) {
        ::kill(pid, SIGKILL);  // pChild reaps it
        return nullptr;
    }
    return reinterpret_cast<HANDLE>(number);
}

}  // namespace NLinuxPlatform

DWORD WaitForInputIdle(HANDLE hProcess, DWORD /*dwMilliseconds*/) {
    // Programs here have no input queue to become idle: nothing to wait for.
    VHandleTable& table = Handles();
    const std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.entries.find(reinterpret_cast<std::uintptr_t>(hProcess));
    return it != table.entries.end() ? 0 : WAIT_FAILED;
}

BOOL CloseHandle(HANDLE hObject) {
    std::shared_ptr<VChildProcess> pChild;  // released after the lock
    VHandleTable& table = Handles();
    const std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.entries.find(reinterpret_cast<std::uintptr_t>(hObject));
    if (it == table.entries.end()) {
        return FALSE;
    }
    pChild = std::move(it->second);
    table.entries.erase(it);
    return TRUE;
}

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(::getpid());
}
