/*
 * Spawns a child process, waits for it and hands back its status and what it wrote. The child's
 * output goes to two files in the scratch directory, which are read and deleted only after the
 * wait, so a child that writes a lot cannot block on a full pipe. SplitProbeOutput works apart
 * from that and cuts a text at its NUL bytes.
 */
#include "tests/interpreter/ProcessRun.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// Owns one action list; copying is deleted so that the list is destroyed only once. The child
// carries out the actions in the order they were added.
class VSpawnFileActions {
public:
    VSpawnFileActions() { ::posix_spawn_file_actions_init(&mActions); }
    VSpawnFileActions(const VSpawnFileActions&) = delete;
    VSpawnFileActions& operator=(const VSpawnFileActions&) = delete;
    ~VSpawnFileActions() { ::posix_spawn_file_actions_destroy(&mActions); }

    void Open(int fd, const std::string& path, int flags) {
        Check(::posix_spawn_file_actions_addopen(&mActions, fd, path.c_str(), flags, 0600));
    }
    void ChangeDirectory(const std::string& path) {
        Check(::posix_spawn_file_actions_addchdir_np(&mActions, path.c_str()));
    }
    const posix_spawn_file_actions_t* Get() const { return &mActions; }

private:
    // The posix_spawn family returns the error number instead of setting errno, so the returned
    // value is what gets reported.
    static void Check(int error) {
        if (error != 0) {
            throw std::runtime_error(std::string("posix_spawn_file_actions: ") + std::strerror(error));
        }
    }
    posix_spawn_file_actions_t mActions{};
};

// Drops inherited entries that are overridden before adding the new ones, so no stale value stays
// beside them: A=1 B=3 with an override A=2 gives B=3 A=2.
std::vector<std::string> MakeEnvironment(const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> environment;
    for (char** pEntry = environ; *pEntry != nullptr; ++pEntry) {
        const std::string entry = *pEntry;
        if (!overrides.contains(entry.substr(0, entry.find('=')))) {
            environment.push_back(entry);
        }
    }
    for (const auto& [name, value] : overrides) {
        environment.push_back(name + "=" + value);
    }
    return environment;
}

// The result points into `strings`, which must stay alive and unchanged while it is used. The
// closing null marks the end of the list for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

}  // namespace

VProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                          const VProcessOptions& options, const std::filesystem::path& scratchDir) {
    const std::filesystem::path outPath = scratchDir / "child.stdout";
    const std::filesystem::path errPath = scratchDir / "child.stderr";
    VSpawnFileActions actions;
    actions.Open(1, outPath.string(), O_WRONLY | O_CREAT | O_TRUNC);
    actions.Open(2, errPath.string(), O_WRONLY | O_CREAT | O_TRUNC);
    if (!options.mInput.empty()) {
        actions.Open(0, options.mInput.string(), O_RDONLY);
    }
    // Added after the opens, so a relative input or scratch path still resolves against the
    // parent's directory.
    if (!options.mWorkDir.empty()) {
        actions.ChangeDirectory(options.mWorkDir.string());
    }

    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = MakeEnvironment(options.mEnvironment);
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> environmentPointers = Pointers(environment);

    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, program.c_str(), actions.Get(), nullptr, argvPointers.data(),
                                    environmentPointers.data());
    if (error != 0) {
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
    }
    int waitStatus = 0;
    // A signal handled by the parent can interrupt the wait; only other errors are fatal.
    while (::waitpid(pid, &waitStatus, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
        }
    }

    VProcessResult result;
    // A child killed by signal 9 gives 137.
    result.mStatus = WIFSIGNALED(waitStatus) ? 128 + WTERMSIG(waitStatus) : WEXITSTATUS(waitStatus);
    result.mOut = ReadFile(outPath);
    result.mErr = ReadFile(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

std::vector<std::string> SplitProbeOutput(const std::string& output) {
    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t end = output.find('\0'); end != std::string::npos; end = output.find('\0', start)) {
        words.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    // Text after the last NUL is kept but marked: "a\0\0b" gives "a", "" and "<unterminated>b".
    if (start != output.size()) {
        words.push_back("<unterminated>" + output.substr(start));
    }
    return words;
}
