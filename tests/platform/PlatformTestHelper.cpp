// A small program that the platform tests start, as a child of VCommandProcess
// or of the tests themselves. It tells how it was started and does one job,
// named by the first word of its one argument:
//
//   exit N            exits with status N
//   wait-fd N         reads file descriptor N (inherited) until end of file
//   echo-after-narrow EchoLine after narrow output through std::cout
//   echo-after-wide   EchoLine after wide output through std::wcout
//   echo-after-stdio  EchoLine after output through printf
//   echo-broken-pipe  EchoLine with no reader on standard output
//   cursor-initial    exits 0 when GetCursor() is null in a fresh process
//   signal-state      exits 0 when no signal is blocked, SIGUSR1 is at its
//                     default and SIGUSR2 is ignored; 1, 2 or 3 otherwise
//
// When LUMIVAR_HELPER_OUT names a file, the helper first writes into it its
// argument count, its arguments, its current directory and its process id,
// each followed by a NUL byte.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/Console.h"
#include "platform/testing/WindowStandIn.h"

namespace {

void RecordStart(int argc, char** argv) {
    const char* pOut = std::getenv("LUMIVAR_HELPER_OUT");
    if (pOut == nullptr) {
        return;
    }
    std::ofstream out(pOut, std::ios::binary);
    out << argc << '\0';
    for (int i = 0; i < argc; ++i) {
        out << argv[i] << '\0';
    }
    char cwd[4096] = {};
    if (::getcwd(cwd, sizeof cwd) != nullptr) {
        out << cwd;
    }
    out << '\0' << ::getpid() << '\0';
}

// Text outside ASCII and outside the Basic Multilingual Plane, in UTF-16.
const wchar_t kEchoText[] = {L'G', L'r', 0xFC, 0xDF, L'e', L' ', 0x20AC, L' ', 0xD834, 0xDD1E, L'\0'};

int StreamsGood() {
    return std::cout.good() && std::wcout.good() ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    RecordStart(argc, argv);
    const std::string job = argc > 1 ? argv[1] : "";
    if (job.rfind("exit ", 0) == 0) {
        return std::atoi(job.c_str() + 5);
    }
    if (job.rfind("wait-fd ", 0) == 0) {
        const int fd = std::atoi(job.c_str() + 8);
        char buffer[256];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EINTR)) {
                return n == 0 ? 0 : 2;
            }
        }
    }
    if (job == "echo-after-narrow") {
        std::cout << "narrow before\n";
        NPlatform::EchoLine(kEchoText);
        std::cout << "narrow after\n";
        NPlatform::EchoLine(L"");
        std::cout << "end" << std::endl;
        return StreamsGood();
    }
    if (job == "echo-after-wide") {
        std::wcout << L"wide before\n";
        NPlatform::EchoLine(kEchoText);
        std::wcout << L"wide after\n";
        NPlatform::EchoLine(L"");
        std::wcout << L"end" << std::endl;
        return StreamsGood();
    }
    if (job == "echo-after-stdio") {
        std::printf("stdio before\n");
        NPlatform::EchoLine(kEchoText);
        std::printf("stdio after\n");
        return std::fflush(stdout) == 0 ? StreamsGood() : 4;
    }
    if (job == "echo-broken-pipe") {
        NPlatform::EchoLine(kEchoText);
        NPlatform::EchoLine(kEchoText);
        std::fprintf(stderr, "survived\n");
        return 0;
    }
    if (job == "signal-state") {
        sigset_t blocked;
        sigprocmask(SIG_BLOCK, nullptr, &blocked);
        struct sigaction user1 {};
        struct sigaction user2 {};
        sigaction(SIGUSR1, nullptr, &user1);
        sigaction(SIGUSR2, nullptr, &user2);
        return !sigisemptyset(&blocked) ? 1 : user1.sa_handler != SIG_DFL ? 2 : user2.sa_handler != SIG_IGN ? 3 : 0;
    }
    if (job == "cursor-initial") {
        return NWindowStandIn::GetCursor() == nullptr ? 0 : 1;
    }
    return 0;
}
