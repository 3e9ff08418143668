// Writes argv, argv[0] included, to standard output, each element followed by
// a NUL byte. Then raises the signal named in LUMIVAR_PROBE_SIGNAL, or exits
// with the status in LUMIVAR_PROBE_EXIT (0 when unset).
#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        std::fputs(argv[i], stdout);
        std::fputc('\0', stdout);
    }
    std::fflush(stdout);
    if (const char* pSignal = std::getenv("LUMIVAR_PROBE_SIGNAL")) {
        const int signalNumber = std::atoi(pSignal);
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
    }
    const char* pStatus = std::getenv("LUMIVAR_PROBE_EXIT");
    return pStatus != nullptr ? std::atoi(pStatus) : 0;
}
