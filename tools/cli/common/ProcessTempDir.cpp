#include "tools/cli/common/ProcessTempDir.h"

#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include "platform/ProcessDirs.h"
#include "platform/WidePath.h"
#include "platform/Win32.h"

namespace {

// The user's temporary directory; empty when there is none.
std::filesystem::path UserTempDir() {
    wchar_t buffer[4096] = {};
    const DWORD length = GetTempPathW(4096, buffer);
    if (length == 0 || length >= 4096) {
        return {};
    }
    return NPlatform::PathFromWide(std::wstring(buffer, length));
}

// The id of the process that made `name`, or 0 when it is not such a name.
unsigned long OwnerOf(const std::string& name) {
    const std::string prefix = VProcessTempDir::Prefix;
    if (name.rfind(prefix, 0) != 0) {
        return 0;
    }
    unsigned long id = 0;
    std::size_t at = prefix.size();
    for (; at < name.size() && name[at] >= '0' && name[at] <= '9' && id < 0xFFFFFFFFul; ++at) {
        id = id * 10 + static_cast<unsigned long>(name[at] - '0');
    }
    return at < name.size() && name[at] == '-' ? id : 0;
}

// Removes what processes that no longer run left in `base`. Only real
// directories are removed; a link of that name is left alone.
void RemoveLeftovers(const std::filesystem::path& base) {
    std::error_code error;
    std::filesystem::directory_iterator it(base, error);
    const unsigned long self = NPlatform::CurrentProcessId();
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const unsigned long owner = OwnerOf(it->path().filename().string());
        std::error_code ignored;
        if (owner == 0 || owner == self || NPlatform::ProcessRuns(owner) ||
            !std::filesystem::is_directory(std::filesystem::symlink_status(it->path(), ignored))) {
            continue;
        }
        std::filesystem::remove_all(it->path(), ignored);
    }
}

}  // namespace

VProcessTempDir::VProcessTempDir() {
    const std::filesystem::path base = UserTempDir();
    if (base.empty()) {
        return;
    }
    RemoveLeftovers(base);
    const std::string stem = std::string(Prefix) + std::to_string(NPlatform::CurrentProcessId()) + "-";
    // A directory of this name left by an earlier process of the same id is
    // not taken over: the next number is tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path dir = base / (stem + std::to_string(attempt));
        if (NPlatform::MakePrivateDirectory(dir)) {
            if (NPlatform::SetTempDirectory(dir)) {
                mPath = dir;
            } else {
                std::error_code ignored;
                std::filesystem::remove(dir, ignored);
            }
            return;
        }
    }
}

VProcessTempDir::~VProcessTempDir() {
    if (mPath.empty()) {
        return;
    }
    // On Windows a file that a command's process held open (its error
    // output, deleted on close) may go a moment after the process has ended,
    // and the directory cannot be removed before; what still remains after
    // that goes at the next start.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::error_code error;
        std::filesystem::remove_all(mPath, error);
        if (!error || !std::filesystem::exists(mPath, error)) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string UnpreparedDrawingMessage() {
    const std::string problem = NPlatform::TempDirectoryProblem();
    return problem.empty() ? "the drawing could not be prepared (is the temporary directory writable?)"
                           : "the drawing could not be prepared: no temporary directory to draw in: " + problem;
}
