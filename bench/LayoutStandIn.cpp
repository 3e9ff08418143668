// lumivar-layout-standin: takes the layout tool's options (-T FORMAT,
// -o FILE, -q and the input file) and, instead of laying anything out, copies
// LUMIVAR_STANDIN_DIR/prepared.FORMAT to the output file. With
// LUMIVAR_STANDIN_CAPTURE set, it first copies its input there. Timing a
// rendering with it shows the time spent outside the layout tool.
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool Copy(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = out >= 0;
    char buffer[1 << 16];
    while (ok) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
            ok = put > 0;
            done += put > 0 ? put : 0;
        }
    }
    ::close(in);
    if (out >= 0) {
        ok = ::close(out) == 0 && ok;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string format;
    std::string output;
    std::string input;
    for (int i = 1; i < argc; ++i) {
        const char* pArgument = argv[i];
        if (std::strncmp(pArgument, "-T", 2) == 0) {
            format = pArgument + 2;
        } else if (std::strncmp(pArgument, "-o", 2) == 0) {
            output = pArgument + 2;
        } else if (std::strcmp(pArgument, "-q") != 0) {
            input = pArgument;
        }
    }
    const char* pCapture = std::getenv("LUMIVAR_STANDIN_CAPTURE");
    if (pCapture != nullptr && !input.empty() && !Copy(input, pCapture)) {
        return 1;
    }
    const char* pDirectory = std::getenv("LUMIVAR_STANDIN_DIR");
    if (pDirectory == nullptr || output.empty()) {
        return pCapture != nullptr ? 0 : 2;
    }
    return Copy(std::string(pDirectory) + "/prepared." + format, output) ? 0 : 1;
}
