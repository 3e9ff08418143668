#include "tools/interpreter/ChildProcess.h"

#include <cerrno>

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

// Starts the program with vfork: the child borrows the interpreter's memory
// until its exec, with the interpreter suspended meanwhile, so nothing is
// copied (a fork copies the page tables, and each page written after it
// takes a fault). Until the exec the child only makes
// system calls, as a vfork child may; why the exec failed it leaves in
// *pExecError, in the memory it shares. Returns the child's id, or -1.
[[gnu::noinline]] pid_t StartSharingMemory(char* const* argv, pid_t parent, int* pExecError) {
    const pid_t pid = ::vfork();
    if (pid == 0) {
        // The child ends with the interpreter, whatever ends it.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
            ::_exit(127);
        }
        ::execvp(argv[0], argv);
        *pExecError = errno;
        ::_exit(127);
    }
    return pid;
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

    int execError = 0;
    const pid_t pid = StartSharingMemory(argv.data(), ::getpid(), &execError);
    if (pid < 0) {
        return errno;
    }
    mPid = pid;
    if (execError != 0) {
        Wait();
        return execError;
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
