#include "tools/interpreter/ChildProcess.h"

#include <cerrno>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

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
        // posix_spawnp takes char* const[], and does not write through it.
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, argv.front(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        return error;
    }
    mPid = pid;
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
