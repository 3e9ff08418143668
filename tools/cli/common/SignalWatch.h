// SIGINT, SIGTERM and SIGHUP taken by a thread of their own (on Linux), so
// that a command can clean up before the program ends by the signal.
// Nothing on Windows.
#pragma once

#include <functional>
#include <memory>

namespace NSignalWatch {

// While it lives, those signals are taken by a thread of its own, which
// calls `onSignal` once, with the first of them. Make it before the threads
// that are not to take them, which inherit its signal mask.
class VSignalWatch {
public:
    explicit VSignalWatch(std::function<void(int)> onSignal);
    ~VSignalWatch();
    VSignalWatch(const VSignalWatch&) = delete;
    VSignalWatch& operator=(const VSignalWatch&) = delete;

    // The signal that came, or 0.
    int Signal() const;

private:
    struct VState;
    std::unique_ptr<VState> mpState;
};

// Ends the program by `signal` as if nothing had caught it, from any thread;
// returns at once when `signal` is 0.
void EndBy(int signal);

}  // namespace NSignalWatch
