// lumivar render --all ended by SIGINT, SIGTERM or SIGHUP: the run is
// stopped (its renderings ended, their files removed) before the program
// ends by the signal. Nothing on Windows.
#pragma once

#include <functional>
#include <memory>

namespace NStopSignals {

// While it lives, those signals are taken by a thread of its own, which
// calls `stop` once, for the first of them. Make it before the threads that
// start programs, which take its signal mask.
class VStopOnSignal {
public:
    explicit VStopOnSignal(std::function<void()> stop);
    ~VStopOnSignal();
    VStopOnSignal(const VStopOnSignal&) = delete;
    VStopOnSignal& operator=(const VStopOnSignal&) = delete;

    // The signal that came, or 0. Read after the stopped work has ended.
    int Signal() const;

private:
    struct VState;
    std::unique_ptr<VState> mpState;
};

// Ends the program by `signal` as if nothing had caught it; returns when
// `signal` is 0.
void EndBy(int signal);

}  // namespace NStopSignals
