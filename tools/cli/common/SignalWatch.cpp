/*
 * Blocks the watched signals in the constructing thread and lets one watcher thread wait for them
 * with sigwait. The callback therefore runs as ordinary code, not in a signal handler, and may
 * allocate or lock. The destructor wakes and joins the watcher.
 */
#include "tools/cli/common/SignalWatch.h"

#if !defined(_WIN32)

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace NSignalWatch {

struct VSignalWatch::VState {
    std::function<void(int)> onSignal;
    sigset_t signals{};
    sigset_t previous{};
    std::atomic<int> signal{0};
    std::thread watcher;
};

VSignalWatch::VSignalWatch(std::function<void(int)> onSignal) : mpState(std::make_unique<VState>()) {
    mpState->onSignal = std::move(onSignal);
    sigemptyset(&mpState->signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&mpState->signals, signal);
    }
    // SIGUSR1 only wakes the watcher when the scope ends.
    sigaddset(&mpState->signals, SIGUSR1);
    // Blocked before the thread starts, so that the watcher inherits the mask; sigwait needs its
    // signals blocked. The old mask is kept for the destructor.
    pthread_sigmask(SIG_BLOCK, &mpState->signals, &mpState->previous);
    mpState->watcher = std::thread([pState = mpState.get()] {
        int signal = 0;
        while (sigwait(&pState->signals, &signal) != 0) {
        }
        if (signal == SIGUSR1) {
            return;
        }
        // Stored before the callback runs, so Signal() already answers during the cleanup and the
        // destructor knows that no wake-up is needed.
        pState->signal = signal;
        pState->onSignal(signal);
    });
}

VSignalWatch::~VSignalWatch() {
    if (mpState->signal == 0) {
        pthread_kill(mpState->watcher.native_handle(), SIGUSR1);
    }
    // Waits for a callback still running, so the state it uses is not freed under it.
    mpState->watcher.join();
    // After a signal the mask stays until EndBy: a second one must not end
    // the program before the cleanup is done.
    if (mpState->signal == 0) {
        pthread_sigmask(SIG_SETMASK, &mpState->previous, nullptr);
    }
}

int VSignalWatch::Signal() const {
    return mpState->signal;
}

// The default action is restored before the signal is unblocked, since raise would leave a blocked
// signal pending. _exit is reached only if the signal did not end the program, with 130 for SIGINT
// (128 + 2).
void EndBy(int signal) {
    if (signal == 0) {
        return;
    }
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

}  // namespace NSignalWatch

#else

namespace NSignalWatch {

struct VSignalWatch::VState {};

VSignalWatch::VSignalWatch(std::function<void(int)>) {}
VSignalWatch::~VSignalWatch() = default;

int VSignalWatch::Signal() const {
    return 0;
}

void EndBy(int) {}

}  // namespace NSignalWatch

#endif
