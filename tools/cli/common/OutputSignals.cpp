/*
 * Collects the paths to delete and then starts a signal watch whose callback deletes them on the
 * watcher's thread and ends the program by the signal. Without a signal nothing is deleted here:
 * destroying the object only ends the watch.
 */
#include "tools/cli/common/OutputSignals.h"

#if !defined(_WIN32)

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Unicode.h"
#include "platform/Win32.h"
#include "tools/cli/common/SignalWatch.h"

namespace NOutputSignals {
namespace {

// The component's temporary files, as it names them.
std::vector<std::string> TemporaryFiles() {
    std::vector<std::string> files;
    wchar_t directory[4096] = {};
    const DWORD length = GetTempPathW(4096, directory);
    // A length that reaches the buffer's size means the path did not fit; the component's files
    // are then left out of the cleanup.
    if (length == 0 || length >= 4096) {
        return files;
    }
    for (const wchar_t* pName : {L"tempDotFile.tmp", L"tempCalcFile.tmp"}) {
        files.push_back(NPlatform::Utf8FromWide(std::wstring(directory, length) + pName));
    }
    return files;
}

}  // namespace

// The watch is declared last and so destroyed first: its destructor joins the thread while the
// lists that thread reads still exist.
struct VCleanupOnSignal::VState {
    std::vector<std::string> files;
    std::string privateDir;
    std::optional<NSignalWatch::VSignalWatch> watch;
};

VCleanupOnSignal::VCleanupOnSignal(const std::vector<std::filesystem::path>& files,
                                   const std::filesystem::path& privateDir)
    : mpState(std::make_unique<VState>()) {
    mpState->files = TemporaryFiles();
    for (const std::filesystem::path& file : files) {
        mpState->files.push_back(file.string());
    }
    if (!privateDir.empty()) {
        // rmdir removes only an empty directory, so the lock file has to be unlinked before it.
        mpState->files.push_back((privateDir / "lumivar.lock").string());
        mpState->privateDir = privateDir.string();
    }
    // Started once the lists are complete, as the callback reads them without a lock. The pointer
    // to the state stays good because the state lies on the heap and outlives the watch.
    mpState->watch.emplace([pState = mpState.get()](int signal) {
        for (const std::string& file : pState->files) {
            ::unlink(file.c_str());
        }
        if (!pState->privateDir.empty()) {
            ::rmdir(pState->privateDir.c_str());
        }
        // Ended by the signal itself, as without the watcher.
        NSignalWatch::EndBy(signal);
    });
}

VCleanupOnSignal::~VCleanupOnSignal() = default;

}  // namespace NOutputSignals

#else

namespace NOutputSignals {

struct VCleanupOnSignal::VState {};

VCleanupOnSignal::VCleanupOnSignal(const std::vector<std::filesystem::path>&, const std::filesystem::path&) {}
VCleanupOnSignal::~VCleanupOnSignal() = default;

}  // namespace NOutputSignals

#endif
