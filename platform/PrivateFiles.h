// The component's own files in its temporary directory.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/PlatformExport.h"

namespace NPlatform {

// A file of the component's own in its temporary directory, opened without
// following a link (Linux: O_NOFOLLOW, and only a regular file of the user;
// Windows: a reparse point is refused) and, when created, private to the
// user (Linux: mode 0600). Closed when destroyed.
class LUMIVAR_PLATFORM_API VPrivateFile {
public:
    enum class VMode {
        Truncate,  // for writing: created, or replaced when it exists (once
                   // closed, it holds what was written and nothing else)
        Read,      // for reading: must exist
        Keep,      // for locking: created when missing, contents kept
    };
    VPrivateFile(const std::wstring& path, VMode mode);
    ~VPrivateFile();
    VPrivateFile(const VPrivateFile&) = delete;
    VPrivateFile& operator=(const VPrivateFile&) = delete;

    bool IsOpen() const;
    // Writes all bytes; false when not all could be written.
    bool Write(std::string_view bytes);
    // The whole file from its start; false on a read error.
    bool ReadAll(std::string& bytes);
    enum class VLock { Held, TimedOut, Failed };
    // Takes the file's exclusive advisory lock (Linux: flock; Windows:
    // LockFileEx), waiting while another holds it, until `deadline` when one
    // is given. Released when the file is closed. While it waits, the calling
    // thread's messages are dispatched as DispatchWaitingMessages does: the
    // holder may be waiting for this thread to handle a message it sent.
    VLock LockExclusive(std::optional<std::chrono::steady_clock::time_point> deadline);

private:
    enum class VTry { Held, Busy, Failed };
    // One attempt at the lock that does not wait.
    VTry TryLockExclusive();

    std::intptr_t mFile;
    // Where the file is cut when it is closed, if anywhere (Linux: a file
    // replaced is written over and then cut, instead of emptied first;
    // Windows empties it at once and uses neither).
    [[maybe_unused]] std::int64_t mOldSize = 0;
    [[maybe_unused]] std::int64_t mWritten = 0;
};

}  // namespace NPlatform
