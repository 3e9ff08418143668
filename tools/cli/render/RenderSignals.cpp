/*
 * Removes the files of an unfinished render when the process is told to stop. The constructor
 * collects the paths, blocks the stop signals and starts a watcher thread that waits for them. On
 * a stop signal the watcher deletes the files and lets the signal end the process; when the scope
 * ends normally, the destructor wakes it with SIGUSR1 and nothing is deleted. On Windows the class
 * does nothing.
 */
#include "tools/cli/render/RenderSignals.h"

#if !defined(_WIN32)

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/Unicode.h"
#include "platform/Win32.h"

namespace NRenderSignals {
namespace {

// The component's temporary files, as it names them.
std::vector<std::string> TemporaryFiles() {
    std::vector<std::string> files;
    wchar_t directory[4096] = {};
    const DWORD length = GetTempPathW(4096, directory);
    // Zero means the call failed and 4096 or more means the path did not fit, so no temporary file
    // is listed then.
    if (length == 0 || length >= 4096) {
        return files;
    }
    for (const wchar_t* pName : {L"tempDotFile.tmp", L"tempCalcFile.tmp"}) {
        files.push_back(NPlatform::Utf8FromWide(std::wstring(directory, length) + pName));
    }
    return files;
}

}  // namespace

// Filled before the watcher starts and only read afterwards, so no lock is needed.
struct VCleanupOnSignal::VState {
    std::vector<std::string> files;
    std::string privateDir;
    sigset_t signals{};
    sigset_t previous{};
    std::thread watcher;
};

VCleanupOnSignal::VCleanupOnSignal(const std::filesystem::path& image, const std::filesystem::path& privateDir)
    : mpState(std::make_unique<VState>()) {
    mpState->files = TemporaryFiles();
    mpState->files.push_back(image.string());
    if (!privateDir.empty()) {
        // The lock file must go first, since rmdir removes only an empty directory.
        mpState->files.push_back((privateDir / "lumivar.lock").string());
        mpState->privateDir = privateDir.string();
    }
    sigemptyset(&mpState->signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&mpState->signals, signal);
    }
    // SIGUSR1 only wakes the watcher when the scope ends.
    sigaddset(&mpState->signals, SIGUSR1);
    // Blocking comes before the thread starts: the watcher inherits the mask, and sigwait needs
    // its signals blocked.
    pthread_sigmask(SIG_BLOCK, &mpState->signals, &mpState->previous);
    mpState->watcher = std::thread([pState = mpState.get()] {
        int signal = 0;
        while (sigwait(&pState->signals, &signal) != 0) {
        }
        if (signal == SIGUSR1) {
            return;
        }
        for (const std::string& file : pState->files) {
            ::unlink(file.c_str());
        }
        if (!pState->privateDir.empty()) {
            ::rmdir(pState->privateDir.c_str());
        }
        // Ended by the signal itself, as without the watcher.
        ::signal(signal, SIG_DFL);
        // The watcher inherited the blocked mask, so without unblocking the raised signal would
        // stay pending. The exit status is a fallback, for example 128 + 15 = 143 for SIGTERM.
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(signal);
        ::_exit(128 + signal);
    });
}

VCleanupOnSignal::~VCleanupOnSignal() {
    // Sent to the watcher thread itself, so it stays pending if the thread has not reached sigwait
    // yet. The join must precede the release of mpState, which the thread reads.
    pthread_kill(mpState->watcher.native_handle(), SIGUSR1);
    mpState->watcher.join();
    pthread_sigmask(SIG_SETMASK, &mpState->previous, nullptr);
}

}  // namespace NRenderSignals

#else

namespace NRenderSignals {

struct VCleanupOnSignal::VState {};

VCleanupOnSignal::VCleanupOnSignal(const std::filesystem::path&, const std::filesystem::path&) {}
VCleanupOnSignal::~VCleanupOnSignal() = default;

}  // namespace NRenderSignals

#endif
