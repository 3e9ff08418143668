/*
 * Starts a child with posix_spawnp and waits for it to end. The redirections and the working
 * directory are first recorded as file actions, which the child carries out in the order they were
 * added; copies of the arguments and of the changed environment then become the null-terminated
 * pointer arrays the call takes. The result is written to only after the spawn has succeeded,
 * while a failed setup step throws.
 */
#include "tests/support/RunChild.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace NTestEnvironment {

namespace {

// posix_spawn's file actions, released at the end of the scope.
class VSpawnFileActions {
public:
    VSpawnFileActions() { ::posix_spawn_file_actions_init(&mActions); }
    ~VSpawnFileActions() { ::posix_spawn_file_actions_destroy(&mActions); }
    VSpawnFileActions(const VSpawnFileActions&) = delete;
    VSpawnFileActions& operator=(const VSpawnFileActions&) = delete;

    void Open(int fd, const std::filesystem::path& path, int flags) {
        Check(::posix_spawn_file_actions_addopen(&mActions, fd, path.c_str(), flags, 0600));
    }
    void Duplicate(int from, int to) { Check(::posix_spawn_file_actions_adddup2(&mActions, from, to)); }
    void ChangeDirectory(const std::filesystem::path& path) {
        Check(::posix_spawn_file_actions_addchdir_np(&mActions, path.c_str()));
    }
    const posix_spawn_file_actions_t* Get() const { return &mActions; }

private:
    // These calls return the error number instead of setting errno, so the return value itself
    // goes to strerror.
    static void Check(int error) {
        if (error != 0) {
            throw std::runtime_error(std::string("posix_spawn_file_actions: ") + std::strerror(error));
        }
    }
    posix_spawn_file_actions_t mActions{};
};

// A pipe whose read end is closed at once; the write end closes at the end
// of the scope and is not inherited as such (only where it is duplicated).
class VUnreadPipe {
public:
    // With no reader left, a write to the pipe fails with EPIPE or raises SIGPIPE instead of
    // filling a buffer.
    VUnreadPipe() {
        std::array<int, 2> fds{-1, -1};
        if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
            throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
        }
        ::close(fds[0]);
        mWriteFd = fds[1];
    }
    ~VUnreadPipe() { ::close(mWriteFd); }
    VUnreadPipe(const VUnreadPipe&) = delete;
    VUnreadPipe& operator=(const VUnreadPipe&) = delete;
    int WriteFd() const { return mWriteFd; }

private:
    int mWriteFd = -1;
};

// Inherited entries named in the changes are dropped, then the changes that carry a value are
// appended, so no changed name appears twice. With A=1, B=1 and C=3 inherited, a change of A to no
// value and B to 2 gives C=3, B=2.
std::vector<std::string> ChildEnvironment(const VEnvChanges& changes) {
    std::vector<std::string> entries;
    for (char** pEntry = environ; *pEntry != nullptr; ++pEntry) {
        const std::string entry(*pEntry);
        if (!changes.contains(entry.substr(0, entry.find('=')))) {
            entries.push_back(entry);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            entries.push_back(name + "=" + *value);
        }
    }
    return entries;
}

// The pointers refer into the strings, which must stay alive and unmodified while the array is in
// use.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

void RunChild(const std::vector<std::string>& argv, const VRunOptions& options, const std::filesystem::path& outPath,
              const std::filesystem::path& errPath, const std::filesystem::path* pInPath, VRunResult& result) {
    VSpawnFileActions actions;
    // Declared out here so that the write end is still open when posix_spawnp duplicates it.
    std::optional<VUnreadPipe> unread;
    if (options.mStdoutUnread) {
        unread.emplace();
        // The copy made by dup2 does not carry O_CLOEXEC, so it stays open in the program as its
        // standard output.
        actions.Duplicate(unread->WriteFd(), STDOUT_FILENO);
    } else {
        actions.Open(STDOUT_FILENO, outPath, O_WRONLY | O_CREAT | O_TRUNC);
    }
    actions.Open(STDERR_FILENO, errPath, O_WRONLY | O_CREAT | O_TRUNC);
    if (pInPath != nullptr) {
        actions.Open(STDIN_FILENO, *pInPath, O_RDONLY);
    }
    // Added after the opens, so relative output and input paths are resolved against the caller's
    // directory, not the child's.
    if (!options.mWorkDir.empty()) {
        actions.ChangeDirectory(options.mWorkDir);
    }

    // posix_spawnp takes pointers to non-const characters, hence the copies of the arguments.
    std::vector<std::string> argStore = argv;
    std::vector<std::string> envStore = ChildEnvironment(options.mEnvironment);
    std::vector<char*> args = Pointers(argStore);
    std::vector<char*> envp = Pointers(envStore);
    pid_t pid = -1;
    // A child that cannot be spawned is no exception: mStarted keeps the value the caller gave it.
    if (::posix_spawnp(&pid, args[0], actions.Get(), nullptr, args.data(), envp.data()) != 0) {
        return;
    }
    result.mStarted = true;
    // A signal handled during the wait interrupts it with EINTR; the child is still to be reaped
    // then, so the wait is repeated.
    while (::waitpid(pid, &result.mWaitStatus, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
        }
    }
    // Follows the shell's convention: an exit with 3 gives 3, a death by SIGKILL (9) gives 128 + 9
    // = 137.
    result.mStatus =
        WIFSIGNALED(result.mWaitStatus) ? 128 + WTERMSIG(result.mWaitStatus) : WEXITSTATUS(result.mWaitStatus);
}

}  // namespace NTestEnvironment
