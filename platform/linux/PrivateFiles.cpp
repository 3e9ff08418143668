// The component's own files, on Linux: opened with O_NOFOLLOW (a planted
// symbolic link is never followed), O_NONBLOCK while opening (a planted FIFO
// does not block) and O_CLOEXEC, created with mode 0600, and used only when
// they are regular files of the effective user with a single link.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/PrivateFiles.h"
#include "platform/linux/Linux.h"

namespace NPlatform {

VPrivateFile::VPrivateFile(const std::wstring& path, VMode mode) : mFile(-1) {
    bool valid = false;
    const std::string name = NLinuxPlatform::Utf16ToUtf8(path.data(), path.size(), &valid);
    if (!valid || name.empty() || name.find('\0') != std::string::npos) {
        return;
    }
    int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    switch (mode) {
        case VMode::Truncate:
            flags |= O_WRONLY | O_CREAT;
            break;
        case VMode::Read:
            flags |= O_RDONLY;
            break;
        case VMode::Keep:
            flags |= O_RDWR | O_CREAT;
            break;
    }
    int fd = -1;
    do {
        fd = ::open(name.c_str(), flags, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    // Written over only once it is known to be ours: a hard link to another
    // file of the user is refused, not changed. Of the flags it was opened
    // with, O_NONBLOCK is the only file status flag (the access mode and the
    // others are not, and F_SETFL leaves them), so setting none clears it
    // without asking for the flags first.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1 ||
        ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return;
    }
    mFile = fd;
    // A file to be replaced is written over from its start and cut behind
    // the new contents when it is closed, never emptied first: ext4 writes a
    // file that truncation left empty back to disk as soon as it is closed
    // (so that a rewrite is not lost in a crash), and its blocks then have to
    // be freed again, with a discard, when it is deleted. The temporary files
    // live for a fraction of a second and need neither.
    if (mode == VMode::Truncate) {
        mOldSize = static_cast<std::int64_t>(info.st_size);
    }
}

VPrivateFile::~VPrivateFile() {
    if (mFile >= 0) {
        if (mOldSize > mWritten) {
            ::ftruncate(static_cast<int>(mFile), static_cast<off_t>(mWritten));
        }
        ::close(static_cast<int>(mFile));
    }
}

bool VPrivateFile::IsOpen() const {
    return mFile >= 0;
}

bool VPrivateFile::Write(std::string_view bytes) {
    while (mFile >= 0 && !bytes.empty()) {
        const ssize_t written = ::write(static_cast<int>(mFile), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        mWritten += written;
    }
    return mFile >= 0;
}

bool VPrivateFile::ReadAll(std::string& bytes) {
    bytes.clear();
    if (mFile < 0 || ::lseek(static_cast<int>(mFile), 0, SEEK_SET) != 0) {
        return false;
    }
    // Straight into `bytes`, with room for the whole file as it is now (and
    // one byte more, to see its end without growing).
    struct stat info {};
    const std::size_t expected =
        ::fstat(static_cast<int>(mFile), &info) == 0 && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
    std::size_t size = 0;
    for (;;) {
        if (size == bytes.size()) {
            bytes.resize(std::max({size + 1 + expected - std::min(expected, size), 2 * size, std::size_t{65536}}));
        }
        const ssize_t got = ::read(static_cast<int>(mFile), bytes.data() + size, bytes.size() - size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            bytes.resize(size);
            return got == 0;
        }
        size += static_cast<std::size_t>(got);
    }
}

VPrivateFile::VTry VPrivateFile::TryLockExclusive() {
    if (mFile < 0) {
        return VTry::Failed;
    }
    int result = 0;
    do {
        result = ::flock(static_cast<int>(mFile), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        return VTry::Held;
    }
    return errno == EWOULDBLOCK ? VTry::Busy : VTry::Failed;
}

}  // namespace NPlatform
