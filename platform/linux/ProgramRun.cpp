// Programs run as jobs: started by StartProgram, with the standard streams
// given as descriptors and an environment whose TMPDIR names the job's own
// directory. The child is waited for without being reaped first, so that
// Stop, which signals its process group, cannot reach a group whose id was
// given to another process meanwhile.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ProgramRun.h"
#include "platform/linux/Linux.h"

// Launches a program as a child process, gathers its exit result and lets it be terminated early.
// Start builds the argument and environment arrays, opens the streams and records the child's pid
// in mChild; Wait blocks until that child ends, reaps it and resets mChild to -1. Stop may run
// during that wait, because mMutex is taken only for the short steps that change or use mChild.
extern char** environ;

namespace NPlatform {

namespace {

// A descriptor above the standard three, closed on exec and when it goes.
class VStreamFile {
public:
    VStreamFile(const char* pPath, int flags) {
        const int fd = ::open(pPath, flags | O_CLOEXEC, 0600);
        // If the host has closed a standard stream, open can return 0 to 2, which a later
        // redirection in the child could overwrite. A result of 1, say, is duplicated to 3 or
        // higher and the original closed.
        mFd = fd >= 0 && fd <= STDERR_FILENO ? ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1) : fd;
        mError = mFd < 0 ? errno : 0;
        if (fd >= 0 && fd != mFd) {
            ::close(fd);
        }
    }
    ~VStreamFile() {
        if (mFd >= 0) {
            ::close(mFd);
        }
    }
    VStreamFile(const VStreamFile&) = delete;
    VStreamFile& operator=(const VStreamFile&) = delete;

    int Get() const { return mFd; }
    int Error() const { return mError; }

private:
    int mFd = -1;
    int mError = 0;
};

}  // namespace

VProgramRun::~VProgramRun() {
    // Blocks until a child still running ends; it sends no signal itself.
    if (mChild > 0) {
        Wait();
    }
}

unsigned long VProgramRun::Start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                 const std::filesystem::path& tempDir, const std::filesystem::path& errorFile) {
    if (mChild > 0) {
        return 0;
    }
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers refer into the strings of words, which must not change until the program has
    // started.
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    std::vector<std::string> variables{"TMPDIR=" + tempDir.string()};
    for (char** ppEntry = environ; *ppEntry != nullptr; ++ppEntry) {
        // An inherited TMPDIR is dropped so that the job's value is the only one. The 7 characters
        // include the equals sign, so TMPDIR2=x is kept.
        if (std::strncmp(*ppEntry, "TMPDIR=", 7) != 0) {
            variables.emplace_back(*ppEntry);
        }
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    const VStreamFile input("/dev/null", O_RDONLY);
    const VStreamFile output("/dev/null", O_WRONLY);
    const VStreamFile error(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    for (const VStreamFile* pFile : {&input, &output, &error}) {
        if (pFile->Get() < 0) {
            return static_cast<unsigned long>(pFile->Error());
        }
    }
    NLinuxPlatform::VStartOptions options;
    options.newProcessGroup = true;
    options.parentDeathSignal = SIGTERM;
    options.parent = ::getpid();
    options.standardStreams[STDIN_FILENO] = input.Get();
    options.standardStreams[STDOUT_FILENO] = output.Get();
    options.standardStreams[STDERR_FILENO] = error.Get();
    NLinuxPlatform::VStartedChild child{};
    if (!NLinuxPlatform::StartProgram(program.c_str(), argv.data(), envp.data(), options, &child)) {
        // Zero means success here, so a failure without an errno still returns a nonzero code.
        return static_cast<unsigned long>(errno != 0 ? errno : ECHILD);
    }
    ::close(child.pidFd);
    const std::lock_guard<std::mutex> lock(mMutex);
    mChild = child.pid;
    return 0;
}

int VProgramRun::Wait() {
    const auto pid = static_cast<pid_t>(mChild);
    siginfo_t info{};
    int waited = -1;
    do {
        // WNOWAIT leaves the ended child as a zombie, which keeps its pid reserved until the
        // waitpid under the lock.
        waited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    } while (waited < 0 && errno == EINTR);
    const std::lock_guard<std::mutex> lock(mMutex);
    int status = 0;
    pid_t ended = -1;
    do {
        ended = ::waitpid(pid, &status, 0);
    } while (ended < 0 && errno == EINTR);
    mChild = -1;
    if (ended < 0) {
        return -1;
    }
    // Death by SIGTERM (15) gives 143, and a plain exit with 3 gives 3.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

void VProgramRun::Stop() {
    const std::lock_guard<std::mutex> lock(mMutex);
    // Also keeps 0 from killpg, which would signal the caller's own group.
    if (mChild > 0) {
        ::killpg(static_cast<pid_t>(mChild), SIGTERM);
    }
}

}  // namespace NPlatform
