/*
 * Gives tests a POSIX environment they can change and get back: guards restore variables and
 * remove scratch directories, and RunProgram starts tools that see the changed variables.
 * VRenderEnvironment combines the guards for renderings. The rest reads and writes whole files,
 * converts between UTF-8 and wide strings, and gathers log entries in a list shared with the
 * logging callback.
 */
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/Platform.h"

// Handed to posix_spawnp, so a child inherits the variables as the guards have set them.
extern char** environ;

namespace NTestEnvironment {

namespace {
// Where scratch directories go: the temporary directory as the process found
// it, before any test points TMPDIR elsewhere.
const std::filesystem::path gScratchBase = std::filesystem::temp_directory_path();
}  // namespace

VScopedEnv::VScopedEnv(std::string name, const std::optional<std::string>& value) : mName(std::move(name)) {
    // The old value is copied before the change, because setenv and unsetenv may invalidate the
    // pointer getenv returned. No value at all stays distinct from an empty one.
    if (const char* pPrevious = std::getenv(mName.c_str())) {
        mPrevious = pPrevious;
    }
    if (value) {
        setenv(mName.c_str(), value->c_str(), 1);
    } else {
        unsetenv(mName.c_str());
    }
}

// Guards on the same variable must end in reverse order of their making, or an older value is
// overwritten by a newer one.
VScopedEnv::~VScopedEnv() {
    if (mPrevious) {
        setenv(mName.c_str(), mPrevious->c_str(), 1);
    } else {
        unsetenv(mName.c_str());
    }
}

VScratchDir::VScratchDir(const std::string& infix) {
    std::string pattern = (gScratchBase / ("lumivar-test-" + infix + "XXXXXX")).string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and
    // afterwards `pattern` is the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch directory");
    }
    mPath = pattern;
}

VScratchDir::~VScratchDir() {
    // A failed removal is ignored, since a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
}

std::vector<std::string> VScratchDir::FileNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(mPath)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// The directory is made before TMPDIR points at it, and TMPDIR is restored before the directory is
// removed; both follow from the order of the members.
VRenderEnvironment::VRenderEnvironment(const std::string& tempInfix)
    : mTemp(tempInfix), mComSpec("ComSpec", InterpreterPath()), mTmpDir("TMPDIR", mTemp.Path().string()) {}

std::string InterpreterPath() {
#ifdef LUMIVAR_INTERPRETER
    return LUMIVAR_INTERPRETER;
#else
    return "lumivar-cmd-was-not-built";
#endif
}

namespace {

bool OnPath(const std::string& program) {
    const char* pPath = std::getenv("PATH");
    if (pPath == nullptr) {
        return false;
    }
    std::stringstream directories(pPath);
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        // Empty entries in PATH are skipped, so the current directory is not searched through
        // them.
        if (!directory.empty() && access((directory + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// Closes the descriptor when it goes out of scope.
class VFd {
public:
    explicit VFd(int fd) : mFd(fd) {}
    ~VFd() {
        if (mFd >= 0) {
            close(mFd);
        }
    }
    VFd(const VFd&) = delete;
    VFd& operator=(const VFd&) = delete;
    int Get() const { return mFd; }
    void Reset() {
        if (mFd >= 0) {
            close(mFd);
        }
        // Marks the descriptor as closed, so the destructor does not close a number that may since
        // belong to another file.
        mFd = -1;
    }

private:
    int mFd;
};

}  // namespace

void RequireDot() {
    if (!OnPath("dot")) {
        FAIL() << "The layout tool 'dot' is not on PATH. Install Graphviz (scripts/install-deps.sh does).";
    }
}

std::optional<std::string> RunProgram(const std::vector<std::string>& argv) {
    std::array<int, 2> fds{};
    if (pipe(fds.data()) != 0) {
        return std::nullopt;
    }
    VFd readEnd(fds[0]);
    VFd writeEnd(fds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end. It has no use for the read end,
    // which is closed in it.
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, readEnd.Get());
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        // posix_spawnp takes pointers to non-const characters. They point into `argv`, which
        // outlives the call; the list must end with a null pointer.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end before reading. While it is open, read never reports the
    // end of the output and the loop below would hang.
    writeEnd.Reset();
    if (spawned != 0) {
        return std::nullopt;
    }
    std::string output;
    std::array<char, 4096> chunk{};
    for (;;) {
        const ssize_t got = read(readEnd.Get(), chunk.data(), chunk.size());
        if (got <= 0) {
            break;
        }
        output.append(chunk.data(), static_cast<std::size_t>(got));
    }
    int status = 0;
    // Waits only after the pipe is drained: a child with more output than the pipe holds would
    // block on writing while the parent waited for it.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return output;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    // A UTF-8 byte yields at most one UTF-16 unit, so the byte count is enough: a two-byte
    // character needs one unit, a four-byte one needs two.
    std::wstring wide(utf8.size(), L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                                           static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(length));
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    // A UTF-16 unit needs at most three bytes of UTF-8. A surrogate pair takes four bytes, within
    // the six reserved for its two units.
    std::string utf8(wide.size() * 3, '\0');
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                                           static_cast<int>(utf8.size()), nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(length));
    return utf8;
}

VLogCapture::VLogCapture() : mpEntries(std::make_shared<std::vector<Logging::VEntry>>()) {
    // The callback holds its own reference to the list, so the list lives as long as either the
    // callback or this object.
    Logging::Initialize([entries = mpEntries](const Logging::VEntry& entry) { entries->push_back(entry); });
}

VLogCapture::~VLogCapture() {
    Logging::Shutdown();
}

}  // namespace NTestEnvironment
