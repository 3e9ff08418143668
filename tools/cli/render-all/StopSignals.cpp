/*
 * Blocks the termination signals in the constructing thread and lets a watcher thread collect them
 * with sigwait, so `stop` runs as ordinary code rather than in a signal handler. The destructor
 * joins the watcher, and EndBy then delivers the recorded signal with its default action. On
 * Windows the same interface does nothing and Signal() returns 0.
 */
#include "tools/cli/render-all/StopSignals.h"

#if !defined(_WIN32)

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace NStopSignals {

struct VStopOnSignal::VState {
    std::function<void()> stop;
    sigset_t signals{};
    sigset_t previous{};
    std::atomic<int> signal{0};
    std::thread watcher;
};

VStopOnSignal::VStopOnSignal(std::function<void()> stop) : mpState(std::make_unique<VState>()) {
    mpState->stop = std::move(stop);
    sigemptyset(&mpState->signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&mpState->signals, signal);
    }
    // SIGUSR1 only wakes the watcher when the scope ends.
    sigaddset(&mpState->signals, SIGUSR1);
    // Blocked before the watcher starts, because a new thread inherits the mask and sigwait needs
    // its signals blocked.
    pthread_sigmask(SIG_BLOCK, &mpState->signals, &mpState->previous);
    mpState->watcher = std::thread([pState = mpState.get()] {
        int signal = 0;
        while (sigwait(&pState->signals, &signal) != 0) {
        }
        if (signal == SIGUSR1) {
            return;
        }
        pState->signal = signal;
        pState->stop();
    });
}

VStopOnSignal::~VStopOnSignal() {
    // The watcher may take a signal just after this check; the extra SIGUSR1 then stays blocked in
    // that thread, and the test after the join sees the recorded signal.
    if (mpState->signal == 0) {
        pthread_kill(mpState->watcher.native_handle(), SIGUSR1);
    }
    mpState->watcher.join();
    // After a signal the mask stays until EndBy: a second one must not end
    // the program before the run's files are gone.
    if (mpState->signal == 0) {
        pthread_sigmask(SIG_SETMASK, &mpState->previous, nullptr);
    }
}

int VStopOnSignal::Signal() const {
    return mpState->signal;
}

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

}  // namespace NStopSignals

#else

namespace NStopSignals {

struct VStopOnSignal::VState {};

VStopOnSignal::VStopOnSignal(std::function<void()>) {}
VStopOnSignal::~VStopOnSignal() = default;

int VStopOnSignal::Signal() const {
    return 0;
}

void EndBy(int) {}

}  // namespace NStopSignals

#endif
