// Command runs of the Linux platform layer.
//
// The interpreter is started by StartProgram, which does not copy the host's
// address space (a fork would, at a cost that grows with the host's memory):
// it becomes the leader of a process group of its own (everything it starts
// stays in that group unless it leaves on purpose), with no signal blocked,
// the null device as standard input and output and an anonymous memory file
// as standard error. The interpreter arms its own parent-death signal at
// start; the host's process id in kParentVariable lets it see that the host
// ended before that, and end at once. A program that cannot be executed makes
// StartProgram fail, so that Start fails as it does on Windows.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/CommandProcess.h"
#include "platform/InterpreterProtocol.h"
#include "platform/Win32.h"
#include "platform/common/CommandOutput.h"
#include "platform/linux/Linux.h"

extern char** environ;

namespace {

// A descriptor closed when it goes out of scope.
class VDescriptor {
public:
    explicit VDescriptor(int fd = -1) : mFd(fd) {}
    ~VDescriptor() { Reset(); }
    VDescriptor(const VDescriptor&) = delete;
    VDescriptor& operator=(const VDescriptor&) = delete;

    int Get() const { return mFd; }
    void Reset(int fd = -1) {
        if (mFd >= 0) {
            ::close(mFd);
        }
        mFd = fd;
    }

private:
    int mFd;
};

// Above the standard streams, so that placing one of them cannot overwrite
// another that is still to be placed (the host may have closed its own).
int AboveStandardStreams(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) {
        return fd;
    }
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

// 0 when `program` is a regular file this process may execute; otherwise the
// error an exec of it would give.
int ExecutableFileError(const std::string& program) {
    struct stat info {};
    if (::stat(program.c_str(), &info) != 0 || ::access(program.c_str(), X_OK) != 0) {
        return errno;
    }
    return S_ISREG(info.st_mode) ? 0 : EACCES;
}

// The host's environment with kParentVariable set to this process's id.
class VChildEnvironment {
public:
    VChildEnvironment() {
        const std::string name = std::string(NInterpreterProtocol::kParentVariable) + "=";
        mParent = name + std::to_string(::getpid());
        for (char** p = environ; p != nullptr && *p != nullptr; ++p) {
            if (std::strncmp(*p, name.c_str(), name.size()) != 0) {
                mBlock.push_back(*p);
            }
        }
        mBlock.push_back(mParent.data());
        mBlock.push_back(nullptr);
    }
    char* const* Block() const { return mBlock.data(); }

private:
    std::string mParent;
    std::vector<char*> mBlock;
};

}  // namespace

namespace NPlatform {

const wchar_t* MissingInterpreterMessage() {
    return L"The command interpreter was not found: the environment variable ComSpec is not set."
           L" Set ComSpec to the path of lumivar-cmd, the interpreter installed with the component"
           L" (PREFIX/bin/lumivar-cmd).";
}

struct VCommandProcess::VState {
    pid_t pid = -1;
    HANDLE process = nullptr;
    VDescriptor error;
    VDescriptor null;
    unsigned long startError = 0;
};

VCommandProcess::VCommandProcess() : mpState(std::make_unique<VState>()) {}

VCommandProcess::~VCommandProcess() {
    if (mpState->process != nullptr) {
        // A command that ended by itself may leave processes running, as a
        // command of the interpreter does; one that is still running here
        // (the wait was left by an exception) ends with its whole group,
        // which cannot have been reused, since the leader is not reaped
        // before CloseHandle.
        siginfo_t info{};
        const bool ended = ::waitid(P_PID, static_cast<id_t>(mpState->pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                           info.si_pid != 0;
        if (!ended) {
            ::killpg(mpState->pid, SIGKILL);
        }
        CloseHandle(mpState->process);
    }
}

bool VCommandProcess::Start(const std::wstring& interpreter, wchar_t* pCommandLine) {
    mpState->startError = 0;
    if (mpState->process != nullptr || pCommandLine == nullptr) {
        return false;
    }
    const auto failed = [this](int error) {
        mpState->startError = static_cast<unsigned long>(error);
        return false;
    };
    bool valid = false;
    std::string program = NLinuxPlatform::Utf16ToUtf8(interpreter.data(), interpreter.size(), &valid);
    if (!valid || program.empty() || program.find('\0') != std::string::npos) {
        return failed(ENOENT);
    }
    if (const int error = ExecutableFileError(program); error != 0) {
        return failed(error);
    }
    std::string commandLine = NLinuxPlatform::Utf16ToUtf8(pCommandLine, std::wcslen(pCommandLine));
    char* argv[3] = {program.data(), commandLine.data(), nullptr};

    mpState->null.Reset(AboveStandardStreams(::open("/dev/null", O_RDWR | O_CLOEXEC)));
    if (mpState->null.Get() < 0) {
        return failed(errno);
    }
    mpState->error.Reset(AboveStandardStreams(::memfd_create("lumivar-command-stderr", MFD_CLOEXEC)));
    if (mpState->error.Get() < 0) {
        return failed(errno);
    }
    NLinuxPlatform::VStartOptions options;
    options.newProcessGroup = true;
    options.standardStreams[STDIN_FILENO] = mpState->null.Get();
    options.standardStreams[STDOUT_FILENO] = mpState->null.Get();
    options.standardStreams[STDERR_FILENO] = mpState->error.Get();
    const VChildEnvironment environment;
    NLinuxPlatform::VStartedChild child{};
    if (!NLinuxPlatform::StartProgram(program.c_str(), argv, environment.Block(), options, &child)) {
        return failed(errno);
    }
    mpState->process = NLinuxPlatform::AdoptChild(child.pid, child.pidFd);
    if (mpState->process == nullptr) {
        return failed(ENOMEM);  // no room to record the child
    }
    mpState->pid = child.pid;
    return true;
}

unsigned long VCommandProcess::StartError() const {
    return mpState->startError;
}

HANDLE VCommandProcess::Process() const {
    return mpState->process;
}

void VCommandProcess::Terminate() {
    if (mpState->process != nullptr) {
        ::killpg(mpState->pid, SIGKILL);
    }
}

// A process group of its own is always had.
bool VCommandProcess::RunsAsATree() const {
    return true;
}

unsigned long VCommandProcess::TreeError() const {
    return 0;
}

VCommandOutcome VCommandProcess::Outcome() const {
    VCommandOutcome outcome;
    if (mpState->process == nullptr) {
        return outcome;
    }
    siginfo_t info{};
    // WNOWAIT: the child stays a zombie until its handle is closed.
    if (::waitid(P_PID, static_cast<id_t>(mpState->pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) {
        return outcome;
    }
    if (info.si_code == CLD_EXITED) {
        outcome.end = VCommandOutcome::VEnd::Exited;
    } else {
        outcome.end = VCommandOutcome::VEnd::Signalled;
    }
    outcome.code = static_cast<unsigned long>(info.si_status);

    const off_t size = ::lseek(mpState->error.Get(), 0, SEEK_END);
    if (size > 0) {
        const off_t start = std::max<off_t>(0, size - static_cast<off_t>(NPlatformCommon::kErrorTailBytes));
        std::string bytes(static_cast<std::size_t>(size - start), '\0');
        const ssize_t read = ::pread(mpState->error.Get(), bytes.data(), bytes.size(), start);
        bytes.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
        outcome.errorTail = NPlatformCommon::LastLines(bytes);
    }
    return outcome;
}

}  // namespace NPlatform
