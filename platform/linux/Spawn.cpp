// Program starts of the Linux platform layer.
//
// The child is made with clone(CLONE_VM | CLONE_VFORK) on a small stack of
// its own: it runs in the caller's memory until its exec while the calling
// thread waits, so nothing is copied, however large the host. Sharing memory
// is safe only while none of the caller's signal handlers can run in the
// child, so the calling thread blocks every signal (the C library's own
// included) across the clone, and the child, whose dispositions are a copy of
// the caller's, sets each caught signal back to its default before it
// unblocks them. Signals the caller ignores stay ignored, as exec keeps them.
//
// posix_spawn does the same with more work: it maps and unmaps a stack and
// sets every signal that is not ignored to its default whether it was caught
// or not, a system call for each.
// CLONE_PIDFD hands the pidfd back with the pid, so no other process can be
// mistaken for the child between its start and its pidfd.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "platform/linux/ChildSetup.h"
#include "platform/linux/Linux.h"

#ifndef CLONE_PIDFD
#define CLONE_PIDFD 0x00001000
#endif

namespace {

// The kernel's signal set is smaller than glibc's sigset_t; the raw system
// call takes its size.
constexpr std::size_t kKernelSignalSetBytes = (_NSIG - 1) / 8;

// Room for the child's few calls before its exec.
constexpr std::size_t kChildStackBytes = 16 * 1024;

// Every signal of the calling thread blocked while it lives, the C library's
// own (which pthread_sigmask leaves out) included.
class VAllSignalsBlocked {
public:
    VAllSignalsBlocked() {
        sigset_t all;
        std::memset(&all, 0xFF, sizeof all);
        mBlocked = ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all, &mSaved, kKernelSignalSetBytes) == 0;
    }
    ~VAllSignalsBlocked() {
        if (mBlocked) {
            ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &mSaved, nullptr, kKernelSignalSetBytes);
        }
    }
    VAllSignalsBlocked(const VAllSignalsBlocked&) = delete;
    VAllSignalsBlocked& operator=(const VAllSignalsBlocked&) = delete;

    bool IsBlocked() const { return mBlocked; }

private:
    sigset_t mSaved{};
    bool mBlocked = false;
};

// What the child needs, in the memory it shares with the caller; `error` is
// where it leaves the errno value of the step that failed.
struct VChildRequest {
    const char* pProgram;
    char* const* argv;
    char* const* envp;
    const NLinuxPlatform::VStartOptions* pOptions;
    int error;
};

// The child, up to its exec: system calls only, on its own stack, which the
// address sanitizer does not know (it would warn at the _exit).
__attribute__((no_sanitize("address"))) int ChildMain(void* pArgument) {
    VChildRequest& request = *static_cast<VChildRequest*>(pArgument);
    if (NLinuxPlatform::PrepareChild(*request.pOptions)) {
        ::execve(request.pProgram, request.argv, request.envp);
    }
    request.error = errno != 0 ? errno : ECHILD;
    ::_exit(127);
}

}  // namespace

namespace NLinuxPlatform {

bool StartProgram(const char* pProgram, char* const argv[], char* const envp[], const VStartOptions& options,
                  VStartedChild* pStarted) {
    if (!StandardStreamsAreValid(options)) {
        errno = EINVAL;
        return false;
    }
    constexpr std::size_t kStackUnits = kChildStackBytes / sizeof(std::max_align_t);
    const std::unique_ptr<std::max_align_t[]> pStack(new (std::nothrow) std::max_align_t[kStackUnits]);
    if (pStack == nullptr) {
        errno = ENOMEM;
        return false;
    }
    // The stack grows down from its end.
    void* const pStackTop = pStack.get() + kStackUnits;

    VChildRequest request{pProgram, argv, envp, &options, 0};
    int pidFd = -1;
    pid_t pid = -1;
    int cloneError = 0;
    {
        const VAllSignalsBlocked blocked;
        if (!blocked.IsBlocked()) {
            return false;
        }
        pid = ::clone(ChildMain, pStackTop, CLONE_VM | CLONE_VFORK | CLONE_PIDFD | SIGCHLD, &request, &pidFd);
        cloneError = errno;
    }
    if (pid < 0) {
        errno = cloneError;
        return false;
    }
    if (request.error != 0) {
        ::close(pidFd);
        ReapChild(pid);
        errno = request.error;
        return false;
    }
    *pStarted = VStartedChild{pid, pidFd};
    return true;
}

}  // namespace NLinuxPlatform
