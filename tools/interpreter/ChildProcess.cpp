#include "tools/interpreter/ChildProcess.h"

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int StatusOf(int waitStatus) {
    if (WIFSIGNALED(waitStatus)) {
        return 128 + WTERMSIG(waitStatus);
    }
    return WEXITSTATUS(waitStatus);
}

}  // namespace

VChildProcess::~VChildProcess() {
    if (mPid > 0) {
        Wait();
    }
}

int VChildProcess::Start(const std::vector<std::string>& words) {
    if (mPid > 0) {
        return EBUSY;
    }
    if (words.empty() || words.front().empty()) {
        return ENOENT;
    }
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (const std::string& word : words) {
        // execvp takes char* const[], and does not write through it.
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);

    // Why exec failed comes back through a pipe that exec itself closes.
    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return errno;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return error;
    }
    if (pid == 0) {
        // The child ends with the interpreter, whatever ends it.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
            ::_exit(127);
        }
        ::execvp(argv.front(), argv.data());
        const int error = errno;
        while (::write(report[1], &error, sizeof error) < 0 && errno == EINTR) {
        }
        ::_exit(127);
    }
    ::close(report[1]);
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    mPid = pid;
    if (got > 0) {
        Wait();
        return error;
    }
    return 0;
}

int VChildProcess::Wait() {
    int waitStatus = 0;
    pid_t result = -1;
    do {
        result = ::waitpid(mPid, &waitStatus, 0);
    } while (result < 0 && errno == EINTR);
    mPid = -1;
    return result < 0 ? 1 : StatusOf(waitStatus);
}
