// Handles and processes of the Linux platform layer.
//
// A HANDLE is a number in a process-wide table, never a pointer to memory:
// CloseHandle and the wait look the number up, so a stale or made-up handle
// gives FALSE or WAIT_FAILED and nothing is dereferenced. Numbers are never
// reused (windows draw from the same counter, so no HWND equals a HANDLE).
//
// CreateProcessW starts the program at lpApplicationName (no PATH search, as
// Windows with an application name) through StartProgram, with argv {program,
// command line}: the command line reaches the program whole, as one
// argument, and the program splits it itself. Standard streams, other
// inheritable descriptors, the environment and, unless lpCurrentDirectory
// names another, the current directory are inherited; no shell is involved.
// The child starts with no signal blocked. lpEnvironment must be null (a
// Windows environment block is not supported). Creation flags are accepted
// and have no effect here.
//
// The process handle and the thread handle are two table entries sharing one
// VChildProcess, which owns the pidfd. When the last of them is closed the
// pidfd is closed and the child reaped if it has ended; a child still running
// then is handed to a detached thread that reaps it when it ends, so that no
// zombie stays behind. Both handles are signalled when the process has ended.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/Win32.h"
#include "platform/linux/Linux.h"

extern char** environ;

using NLinuxPlatform::FindChild;
using NLinuxPlatform::NewObjectNumber;
using NLinuxPlatform::Utf16ToUtf8;
using NLinuxPlatform::VChildProcess;

namespace {

std::atomic<std::uintptr_t> gNextObjectNumber{0x1000};

enum class VHandleKind { Process, Thread };

struct VHandleEntry {
    VHandleKind kind;
    std::shared_ptr<VChildProcess> pChild;
};

struct VHandleTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, VHandleEntry> entries;
};

VHandleTable& Handles() {
    static VHandleTable* const pTable = new VHandleTable;  // never destroyed
    return *pTable;
}

// Ends and reaps a child that was started but cannot be handed out.
void Abandon(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

namespace NLinuxPlatform {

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
        std::thread([pid = mPid] {
            int endStatus = 0;
            while (::waitpid(pid, &endStatus, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // No thread to be had: the child stays a zombie once it ends.
    }
}

std::shared_ptr<VChildProcess> FindChild(HANDLE handle) {
    VHandleTable& table = Handles();
    const std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.entries.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == table.entries.end() ? nullptr : it->second.pChild;
}

namespace {

// The record of a child just started, which owns pidFd from now on; null,
// with the child abandoned, when there is no memory for it.
std::shared_ptr<VChildProcess> RecordChild(pid_t pid, int pidFd) {
    try {
        return std::make_shared<VChildProcess>(pid, pidFd);
    } catch (...) {
        ::close(pidFd);
        Abandon(pid);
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
        table.entries.emplace(number, VHandleEntry{VHandleKind::Process, pChild});
    } catch (...) {
        ::kill(pid, SIGKILL);  // pChild reaps it
        return nullptr;
    }
    return reinterpret_cast<HANDLE>(number);
}

}  // namespace NLinuxPlatform

BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, SECURITY_ATTRIBUTES* /*lpProcessAttributes*/,
                    SECURITY_ATTRIBUTES* /*lpThreadAttributes*/, BOOL /*bInheritHandles*/, DWORD /*dwCreationFlags*/,
                    void* lpEnvironment, LPCWSTR lpCurrentDirectory, STARTUPINFOW* /*lpStartupInfo*/,
                    PROCESS_INFORMATION* lpProcessInformation) {
    if (lpApplicationName == nullptr || lpProcessInformation == nullptr || lpEnvironment != nullptr) {
        return FALSE;
    }
    try {
        bool valid = false;
        std::string program = Utf16ToUtf8(lpApplicationName, std::wcslen(lpApplicationName), &valid);
        if (!valid || program.empty()) {
            return FALSE;
        }
        std::string commandLine;
        if (lpCommandLine != nullptr) {
            commandLine = Utf16ToUtf8(lpCommandLine, std::wcslen(lpCommandLine));
        }
        std::optional<std::string> directory;
        if (lpCurrentDirectory != nullptr) {
            directory = Utf16ToUtf8(lpCurrentDirectory, std::wcslen(lpCurrentDirectory), &valid);
            if (!valid || directory->empty()) {
                return FALSE;
            }
        }
        char* argv[3] = {program.data(), lpCommandLine != nullptr ? commandLine.data() : nullptr, nullptr};

        // Everything that may fail for want of memory happens before the start.
        VHandleTable& table = Handles();
        {
            const std::lock_guard<std::mutex> lock(table.mutex);
            table.entries.reserve(table.entries.size() + 2);
        }
        NLinuxPlatform::VStartOptions options;
        options.pDirectory = directory ? directory->c_str() : nullptr;
        NLinuxPlatform::VStartedChild child{};
        if (!NLinuxPlatform::StartProgram(program.c_str(), argv, environ, options, &child)) {
            return FALSE;  // a failed exec included
        }
        const pid_t pid = child.pid;
        const int pidFd = child.pidFd;
        const std::shared_ptr<VChildProcess> pChild = NLinuxPlatform::RecordChild(pid, pidFd);
        if (pChild == nullptr) {
            return FALSE;
        }
        const std::uintptr_t processNumber = NewObjectNumber();
        const std::uintptr_t threadNumber = NewObjectNumber();
        try {
            const std::lock_guard<std::mutex> lock(table.mutex);
            table.entries.emplace(processNumber, VHandleEntry{VHandleKind::Process, pChild});
            try {
                table.entries.emplace(threadNumber, VHandleEntry{VHandleKind::Thread, pChild});
            } catch (...) {
                table.entries.erase(processNumber);
                throw;
            }
        } catch (...) {
            // Started but not to be handed out: end it; pChild reaps it.
            ::kill(pid, SIGKILL);
            return FALSE;
        }
        lpProcessInformation->hProcess = reinterpret_cast<HANDLE>(processNumber);
        lpProcessInformation->hThread = reinterpret_cast<HANDLE>(threadNumber);
        lpProcessInformation->dwProcessId = static_cast<DWORD>(pid);
        lpProcessInformation->dwThreadId = static_cast<DWORD>(pid);  // the main thread's id is the pid
        return TRUE;
    } catch (...) {
        return FALSE;  // nothing was started
    }
}

DWORD WaitForInputIdle(HANDLE hProcess, DWORD /*dwMilliseconds*/) {
    // Programs here have no input queue to become idle: nothing to wait for.
    VHandleTable& table = Handles();
    const std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.entries.find(reinterpret_cast<std::uintptr_t>(hProcess));
    return it != table.entries.end() && it->second.kind == VHandleKind::Process ? 0 : WAIT_FAILED;
}

BOOL CloseHandle(HANDLE hObject) {
    std::shared_ptr<VChildProcess> pChild;  // released after the lock
    VHandleTable& table = Handles();
    const std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.entries.find(reinterpret_cast<std::uintptr_t>(hObject));
    if (it == table.entries.end()) {
        return FALSE;
    }
    pChild = std::move(it->second.pChild);
    table.entries.erase(it);
    return TRUE;
}

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(::getpid());
}
