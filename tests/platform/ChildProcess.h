// Starting a program from a test with its standard output captured.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace NTestChild {

struct VResult {
    bool started = false;
    int status = -1;  // as waitpid gives it
    std::string output;
};

// Runs `args` (args[0] is the program), standard output into a pipe read to
// its end. With `noReader`, the pipe's read end is closed before the program
// starts, so that every write to its standard output meets a closed pipe.
inline VResult RunCaptured(const std::vector<std::string>& args, bool noReader = false) {
    VResult result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return result;
    }
    if (noReader) {
        ::close(fds[0]);
        fds[0] = -1;
    }
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc == 0) {
        result.started = true;
        char buffer[4096];
        for (;;) {
            if (fds[0] < 0) {
                break;
            }
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n > 0) {
                result.output.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
        while (::waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
        }
    }
    if (fds[0] >= 0) {
        ::close(fds[0]);
    }
    return result;
}

}  // namespace NTestChild
