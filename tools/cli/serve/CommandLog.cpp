#include "tools/cli/serve/CommandLog.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Writes `text` to `fd` without ever blocking for long: a write happens only
// when poll reports room (a pipe then takes PIPE_BUF bytes whole), in parts
// no larger; gives up (false) when `stop` is set while it waits, or on an
// error.
bool WriteWhenThereIsRoom(int fd, const std::string& text, const bool& stop, std::mutex& mutex) {
    std::size_t done = 0;
    while (done < text.size()) {
        pollfd room{fd, POLLOUT, 0};
        const int ready = ::poll(&room, 1, 100);
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        if (ready <= 0) {
            const std::lock_guard<std::mutex> lock(mutex);
            if (stop) {
                return false;
            }
            continue;
        }
        if ((room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            return false;
        }
        const std::size_t part = std::min<std::size_t>(text.size() - done, PIPE_BUF);
        const ssize_t written = ::write(fd, text.data() + done, part);
        if (written < 0 && errno != EINTR && errno != EAGAIN) {
            return false;
        }
        done += written > 0 ? static_cast<std::size_t>(written) : 0;
    }
    return true;
}

}  // namespace

struct VCommandLog::VState {
    bool verbose = false;
    int readEnd = -1;

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> lines;
    std::deque<std::string> pending;  // for standard error
    std::size_t dropped = 0;
    bool stop = false;        // the reader ends once nothing is left to read
    bool readerDone = false;  // the copier ends once nothing is left to copy
    std::thread reader;
    std::thread copier;

    void Keep(std::string line) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (verbose) {
            if (pending.size() < MaxPending) {
                pending.push_back(line);
                wake.notify_one();
            } else {
                ++dropped;
            }
        }
        lines.push_back(std::move(line));
        if (lines.size() > MaxLines) {
            lines.pop_front();
        }
    }

    bool Stopping() {
        const std::lock_guard<std::mutex> lock(mutex);
        return stop;
    }

    // Until every write end is closed or, once stopping, nothing more is
    // there to read (a program started meanwhile may hold a write end).
    void Read() {
        std::string partial;
        char buffer[4096];
        for (;;) {
            pollfd input{readEnd, POLLIN, 0};
            const int ready = ::poll(&input, 1, 100);
            if (ready < 0 && errno != EINTR) {
                break;
            }
            if (ready <= 0) {
                if (Stopping()) {
                    break;
                }
                continue;
            }
            const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            partial.append(buffer, static_cast<std::size_t>(got));
            std::size_t end = 0;
            while ((end = partial.find('\n')) != std::string::npos) {
                Keep(partial.substr(0, end));
                partial.erase(0, end + 1);
            }
            // A line without end is kept in parts, so that memory stays bounded.
            if (partial.size() > 64 * 1024) {
                Keep(std::move(partial));
                partial.clear();
            }
        }
        if (!partial.empty()) {
            Keep(std::move(partial));
        }
    }

    void Copy() {
        // A closed standard error fails the write instead of ending the
        // server; the signal stays pending on this thread alone.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return readerDone || !pending.empty() || dropped > 0; });
            if (pending.empty() && dropped == 0) {
                return;
            }
            std::string text;
            if (dropped > 0) {
                text = "lumivar: " + std::to_string(dropped) + " command lines not shown (standard error is slow)\n";
                dropped = 0;
            } else {
                text = std::move(pending.front()) + "\n";
                pending.pop_front();
            }
            lock.unlock();
            const bool written = WriteWhenThereIsRoom(STDERR_FILENO, text, stop, mutex);
            lock.lock();
            if (!written) {
                return;  // what is left is not shown
            }
        }
    }
};

VCommandLog::VCommandLog(bool verbose) : mpState(std::make_unique<VState>()) {
    mpState->verbose = verbose;
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot make the command log's pipe");
    }
    if (::dup2(ends[1], STDOUT_FILENO) < 0) {
        const int error = errno;
        ::close(ends[0]);
        ::close(ends[1]);
        throw std::system_error(error, std::generic_category(), "cannot point standard output at the command log");
    }
    ::close(ends[1]);
    mpState->readEnd = ends[0];
    mpState->reader = std::thread([pState = mpState.get()] { pState->Read(); });
    mpState->copier = std::thread([pState = mpState.get()] { pState->Copy(); });
}

VCommandLog::~VCommandLog() {
    // File descriptor 1 is the pipe's write end: pointed at the null device,
    // the reader reads what was written and ends.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    } else {
        ::close(STDOUT_FILENO);
    }
    {
        const std::lock_guard<std::mutex> lock(mpState->mutex);
        mpState->stop = true;
    }
    mpState->reader.join();
    ::close(mpState->readEnd);
    {
        const std::lock_guard<std::mutex> lock(mpState->mutex);
        mpState->readerDone = true;
    }
    mpState->wake.notify_one();
    mpState->copier.join();
}

std::vector<std::string> VCommandLog::Lines() const {
    const std::lock_guard<std::mutex> lock(mpState->mutex);
    return {mpState->lines.begin(), mpState->lines.end()};
}
