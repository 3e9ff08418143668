// Console output of the Linux platform layer: whole lines to standard output
// and standard error.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cwchar>
#include <string>

#include "platform/Console.h"
#include "platform/common/Console.h"
#include "platform/linux/Linux.h"

// The lines bypass the standard streams: glibc fixes a stream's orientation
// at its first use, so std::wcout after narrow output (or std::cout after wide
// output) writes nothing and fails. What the process buffered in the C++
// streams and the C stream of the same descriptor is flushed first, so the
// order of lines holds; the streams' states are left as they were. The line
// goes to file descriptor 1 or 2 as UTF-8, whole even when written in parts or
// interrupted; a closed pipe does not raise SIGPIPE.

namespace {

// Writes all bytes to `fd`. SIGPIPE is held back while writing and a SIGPIPE
// that the write itself raised is taken back, so a closed reader gives an
// error instead of ending the process.
bool WriteAll(int fd, const char* pData, std::size_t size) {
    sigset_t pipeSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    const bool wasPending = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    sigset_t previousMask;
    const bool masked = ::pthread_sigmask(SIG_BLOCK, &pipeSet, &previousMask) == 0;

    bool ok = true;
    bool brokenPipe = false;
    while (size > 0) {
        const ssize_t written = ::write(fd, pData, size);
        if (written > 0) {
            pData += written;
            size -= static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd waitFor{fd, POLLOUT, 0};
            if (::poll(&waitFor, 1, -1) >= 0 || errno == EINTR) {
                continue;
            }
        }
        brokenPipe = written < 0 && errno == EPIPE;
        ok = false;
        break;
    }

    if (masked) {
        if (brokenPipe && !wasPending) {
            const timespec noWait{0, 0};
            while (::sigtimedwait(&pipeSet, nullptr, &noWait) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    }
    return ok;
}

}  // namespace

namespace NPlatform {

void WriteLine(VStandardStream stream, std::wstring_view text) {
    std::string line = NLinuxPlatform::Utf16ToUtf8(text.data(), text.size());
    line.push_back('\n');
    NPlatformCommon::FlushBuffered(stream);
    WriteAll(stream == VStandardStream::Error ? STDERR_FILENO : STDOUT_FILENO, line.data(), line.size());
}

bool IsTerminal(VStandardStream stream) {
    return ::isatty(stream == VStandardStream::Error ? STDERR_FILENO : STDOUT_FILENO) == 1;
}

unsigned int TerminalColumns(VStandardStream stream) {
    winsize size{};
    const int fd = stream == VStandardStream::Error ? STDERR_FILENO : STDOUT_FILENO;
    if (::isatty(fd) == 0 || ::ioctl(fd, TIOCGWINSZ, &size) != 0) {
        return 0;
    }
    return size.ws_col;
}

}  // namespace NPlatform
