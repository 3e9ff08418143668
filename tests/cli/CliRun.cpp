/*
 * Runs a program with posix_spawn and returns its status and output. The argument and environment
 * lists are built first, as strings that stay alive while raw pointers to them are passed on. The
 * child writes straight into two capture files, which are read back once it has ended, so no pipe
 * can fill up and block it.
 */
#include "tests/cli/CliRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

// A file that cannot be opened gives an empty text.
std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> ChildEnvironment(const VEnvChanges& changes) {
    std::vector<std::string> entries;
    for (char** pEntry = environ; *pEntry != nullptr; ++pEntry) {
        const std::string entry(*pEntry);
        const std::string name = entry.substr(0, entry.find('='));
        // Changed variables are left out here, and those with a value are appended below, so none
        // occurs twice; one set to nullopt is simply gone.
        if (changes.find(name) == changes.end()) {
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

// posix_spawn's file actions, released at the end of the scope.
class VFileActions {
public:
    VFileActions() { posix_spawn_file_actions_init(&mActions); }
    ~VFileActions() { posix_spawn_file_actions_destroy(&mActions); }
    // A copy would destroy the same actions twice.
    VFileActions(const VFileActions&) = delete;
    VFileActions& operator=(const VFileActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &mActions; }

private:
    posix_spawn_file_actions_t mActions;
};

}  // namespace

VCliResult RunCli(const std::string& program, const std::vector<std::string>& arguments,
                  const VEnvChanges& environment, const std::filesystem::path& workDir,
                  const std::filesystem::path& captureDir) {
    const std::filesystem::path outFile = captureDir / "stdout.txt";
    const std::filesystem::path errFile = captureDir / "stderr.txt";

    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // Pointers are taken only once argStore is complete, since growing it could move the strings.
    for (std::string& arg : argStore) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> envStore = ChildEnvironment(environment);
    std::vector<char*> envp;
    for (std::string& entry : envStore) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    // The working directory is changed around the spawn, since file actions
    // for it are not portable to older C libraries.
    const std::filesystem::path previousDir = std::filesystem::current_path();
    VFileActions actions;
    // The child opens both files after the change to workDir, so captureDir has to be absolute for
    // ReadAll to find them.
    posix_spawn_file_actions_addopen(actions.Get(), STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(actions.Get(), STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::filesystem::current_path(workDir);
    pid_t child = 0;
    const int spawnError = posix_spawn(&child, program.c_str(), actions.Get(), nullptr, argv.data(), envp.data());
    std::filesystem::current_path(previousDir);
    // posix_spawn returns the error number itself. The directory is already restored when this
    // throws.
    if (spawnError != 0) {
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawnError));
    }
    int status = 0;
    // A wait interrupted by a signal is repeated.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("waiting for " + program + " failed");
        }
    }
    VCliResult result;
    // A child ended by SIGKILL, signal 9, gives 137.
    result.mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.mOut = ReadAll(outFile);
    result.mErr = ReadAll(errFile);
    return result;
}
