// Program starts of the Linux platform layer in builds under the thread
// sanitizer, which take this file in place of Spawn.cpp.
//
// The sanitizer takes every clone for a fork and runs its after-fork handling
// in the child. A child made with CLONE_VM shares the caller's memory, so that
// handling resets the caller's own sanitizer state: it then reports races on
// data that a mutex guards and refuses to start threads. posix_spawn makes its
// child inside the C library, out of the sanitizer's sight, and gives the same
// start as Spawn.cpp's at the cost of more system calls: no signal blocked in
// the child, every caught signal at its default (the C library resets every
// handler), ignored ones still ignored, the exec's failure returned.
// posix_spawn cannot arm a parent-death signal; a start that asks for one is
// a plain fork, which the sanitizer handles as any fork, with the failed
// step's errno sent back through a pipe that the exec closes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "platform/linux/ChildSetup.h"
#include "platform/linux/Linux.h"

namespace {

class VSpawnAttributes {
public:
    VSpawnAttributes() { mError = ::posix_spawnattr_init(&mAttributes); }
    ~VSpawnAttributes() {
        if (mError == 0) {
            ::posix_spawnattr_destroy(&mAttributes);
        }
    }
    VSpawnAttributes(const VSpawnAttributes&) = delete;
    VSpawnAttributes& operator=(const VSpawnAttributes&) = delete;

    int Error() const { return mError; }
    posix_spawnattr_t* Get() { return &mAttributes; }

private:
    posix_spawnattr_t mAttributes{};
    int mError = 0;
};

class VSpawnFileActions {
public:
    VSpawnFileActions() { mError = ::posix_spawn_file_actions_init(&mActions); }
    ~VSpawnFileActions() {
        if (mError == 0) {
            ::posix_spawn_file_actions_destroy(&mActions);
        }
    }
    VSpawnFileActions(const VSpawnFileActions&) = delete;
    VSpawnFileActions& operator=(const VSpawnFileActions&) = delete;

    int Error() const { return mError; }
    posix_spawn_file_actions_t* Get() { return &mActions; }

private:
    posix_spawn_file_actions_t mActions{};
    int mError = 0;
};

// The first non-zero error of a sequence of calls that return one.
int FirstError(std::initializer_list<int> errors) {
    for (const int error : errors) {
        if (error != 0) {
            return error;
        }
    }
    return 0;
}

// The forked child, up to its exec; on a failed step its errno goes to
// `report`.
[[noreturn]] void ForkedChild(const char* pProgram, char* const argv[], char* const envp[],
                              const NLinuxPlatform::VStartOptions& options, int report) {
    if (NLinuxPlatform::PrepareChild(options)) {
        ::execve(pProgram, argv, envp);
    }
    const int error = errno != 0 ? errno : ECHILD;
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

// A start through fork, for a child that arms a parent-death signal.
bool StartForked(const char* pProgram, char* const argv[], char* const envp[],
                 const NLinuxPlatform::VStartOptions& options, pid_t* pPid) {
    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        ForkedChild(pProgram, argv, envp, options, report[1]);
    }
    const int forkError = errno;
    ::close(report[1]);
    int error = 0;
    ssize_t got = -1;
    do {
        got = pid < 0 ? 0 : ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (pid < 0) {
        errno = forkError;
        return false;
    }
    if (got == static_cast<ssize_t>(sizeof error)) {
        NLinuxPlatform::ReapChild(pid);
        errno = error;
        return false;
    }
    *pPid = pid;
    return true;
}

// Starts the child through posix_spawn; an errno value, or 0.
int StartSpawned(const char* pProgram, char* const argv[], char* const envp[],
                 const NLinuxPlatform::VStartOptions& options, pid_t* pPid) {
    VSpawnAttributes attributes;
    VSpawnFileActions actions;
    sigset_t none;
    sigemptyset(&none);
    const short flags =
        static_cast<short>(POSIX_SPAWN_SETSIGMASK | (options.newProcessGroup ? POSIX_SPAWN_SETPGROUP : 0));
    int error = FirstError({attributes.Error(), actions.Error(), ::posix_spawnattr_setflags(attributes.Get(), flags),
                            ::posix_spawnattr_setsigmask(attributes.Get(), &none),
                            ::posix_spawnattr_setpgroup(attributes.Get(), 0)});
    for (int stream = 0; error == 0 && stream < 3; ++stream) {
        if (options.standardStreams[stream] >= 0) {
            error = ::posix_spawn_file_actions_adddup2(actions.Get(), options.standardStreams[stream], stream);
        }
    }
    if (error == 0 && options.pDirectory != nullptr) {
        error = ::posix_spawn_file_actions_addchdir_np(actions.Get(), options.pDirectory);
    }
    if (error == 0) {
        error = ::posix_spawn(pPid, pProgram, actions.Get(), attributes.Get(), argv, envp);
    }
    return error;
}

}  // namespace

namespace NLinuxPlatform {

bool StartProgram(const char* pProgram, char* const argv[], char* const envp[], const VStartOptions& options,
                  VStartedChild* pStarted) {
    if (!StandardStreamsAreValid(options)) {
        errno = EINVAL;
        return false;
    }
    pid_t pid = -1;
    if (options.parentDeathSignal != 0) {
        if (!StartForked(pProgram, argv, envp, options, &pid)) {
            return false;
        }
    } else if (const int error = StartSpawned(pProgram, argv, envp, options, &pid); error != 0) {
        errno = error;
        return false;
    }
    // The child is not reaped yet, so its pid names no other process.
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFd < 0) {
        const int openError = errno;
        AbandonChild(pid);
        errno = openError;
        return false;
    }
    *pStarted = VStartedChild{pid, pidFd};
    return true;
}

}  // namespace NLinuxPlatform
