// lumivar-cmd: started as `lumivar-cmd "/C <command line>"`, runs the command
// line and ends with its exit status.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/InterpreterProtocol.h"
#include "tools/interpreter/Interpreter.h"
#include "tools/interpreter/Invocation.h"

namespace {

// Exit status when the host is gone before the interpreter could arm its
// parent-death signal: the command is not run.
constexpr int kHostGoneStatus = 127;

// Started as the leader of a process group of its own (as the component's
// platform layer starts it), the interpreter ends its whole group when its
// parent dies: it arms the parent-death signal as SIGTERM, whose handler
// ends every process of the group, the programs that the interpreter's
// children started included. Started from a shell, in the shell's group, it
// leaves that alone. Returns false when the parent named in the environment
// has ended already.
bool EndGroupWithParent() {
    const char* pParent = std::getenv(NInterpreterProtocol::kParentVariable);
    const long parent = pParent != nullptr ? std::strtol(pParent, nullptr, 10) : 0;
    ::unsetenv(NInterpreterProtocol::kParentVariable);
    if (::getpgrp() != ::getpid()) {
        return true;
    }
    struct sigaction action {};
    action.sa_handler = [](int) { ::kill(0, SIGKILL); };
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) {
        return parent == 0;
    }
    // Armed now: a parent that ends from here on is noticed.
    return parent == 0 || ::getppid() == static_cast<pid_t>(parent);
}

// Standard error is written directly, without the C++ streams: their start-up
// would be a good part of the interpreter's own, which every rendering pays
// four times.
void WriteError(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!EndGroupWithParent()) {
        return kHostGoneStatus;
    }
    const std::span<const char* const> arguments(argv + 1, argc > 0 ? argc - 1 : 0);
    const std::optional<std::string> commandLine = NInvocation::ExtractCommandLine(arguments);
    if (!commandLine) {
        WriteError(std::string(NInvocation::kUsage) + '\n');
        return 2;
    }
    std::string errors;
    const int status = NInterpreter::Run(*commandLine, errors);
    WriteError(errors);
    return status;
}
