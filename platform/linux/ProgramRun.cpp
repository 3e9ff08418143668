// Programs run as jobs: posix_spawn with the standard streams set up by file
// actions, and an environment whose TMPDIR names the job's own directory.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ProgramRun.h"

// Start builds argument and environment arrays, spawns the program and keeps its pid in mChild;
// Wait blocks until that child ends, reaps it and turns its status into one number. A positive
// mChild means a child is still to be reaped, and the destructor then waits for it.
extern char** environ;

namespace NPlatform {

namespace {

class VFileActions {
public:
    VFileActions() { mReady = ::posix_spawn_file_actions_init(&mActions) == 0; }
    ~VFileActions() {
        if (mReady) {
            ::posix_spawn_file_actions_destroy(&mActions);
        }
    }
    VFileActions(const VFileActions&) = delete;
    VFileActions& operator=(const VFileActions&) = delete;

    // Null when the init failed, which Start answers with ENOMEM.
    posix_spawn_file_actions_t* Get() { return mReady ? &mActions : nullptr; }

private:
    posix_spawn_file_actions_t mActions{};
    bool mReady = false;
};

}  // namespace

VProgramRun::~VProgramRun() {
    // Blocks for as long as the child runs, so that no zombie is left.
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
    // The pointers lead into the strings of words, which must not grow or change from here until
    // the spawn.
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    std::vector<std::string> variables{"TMPDIR=" + tempDir.string()};
    for (char** ppEntry = environ; *ppEntry != nullptr; ++ppEntry) {
        // Compares seven characters, the equals sign included: an inherited TMPDIR=/tmp is
        // dropped, while TMPDIR2=/x is kept.
        if (std::strncmp(*ppEntry, "TMPDIR=", 7) != 0) {
            variables.emplace_back(*ppEntry);
        }
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    VFileActions actions;
    posix_spawn_file_actions_t* pActions = actions.Get();
    if (pActions == nullptr || ::posix_spawn_file_actions_addopen(pActions, 0, "/dev/null", O_RDONLY, 0) != 0 ||
        ::posix_spawn_file_actions_addopen(pActions, 1, "/dev/null", O_WRONLY, 0) != 0 ||
        ::posix_spawn_file_actions_addopen(pActions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600) != 0) {
        return ENOMEM;
    }
    pid_t pid = -1;
    // Takes the program's path as given, without a PATH search, and returns the error number
    // instead of setting errno.
    const int error = ::posix_spawn(&pid, program.c_str(), pActions, nullptr, argv.data(), envp.data());
    if (error != 0) {
        return static_cast<unsigned long>(error);
    }
    mChild = pid;
    return 0;
}

int VProgramRun::Wait() {
    int status = 0;
    pid_t ended = -1;
    do {
        ended = ::waitpid(static_cast<pid_t>(mChild), &status, 0);
    } while (ended < 0 && errno == EINTR);
    mChild = -1;
    if (ended < 0) {
        return -1;
    }
    // A child killed by SIGKILL (9) gives 137, one that exits with 3 gives 3.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

}  // namespace NPlatform
