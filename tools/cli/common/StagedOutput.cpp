#include "tools/cli/common/StagedOutput.h"

#include <random>
#include <system_error>

#include "tools/cli/common/UsageError.h"

namespace {

// A name beside `output` that no file has: hidden, after the output's name.
std::filesystem::path FreeNameBeside(const std::filesystem::path& output) {
    std::random_device source;
    std::mt19937_64 numbers((static_cast<std::uint64_t>(source()) << 32) ^ source());
    // A name that cannot be looked at (a missing directory, where Windows
    // reports its status as unknown) counts as free: the tool will fail to
    // write there and say so.
    std::filesystem::path candidate;
    for (int attempt = 0; attempt < 64; ++attempt) {
        // Joined as paths, so that the output's name keeps every character
        // on every system.
        std::filesystem::path name(".");
        name += output.filename();
        name += ".lumivar-" + std::to_string(numbers() % 1000000000000ULL) + ".tmp";
        candidate = output.parent_path() / name;
        std::error_code status;
        const std::filesystem::file_status found = std::filesystem::symlink_status(candidate, status);
        if (status || !std::filesystem::exists(found)) {
            return candidate;
        }
    }
    return candidate;
}

// The system's names of devices and of a program's own streams: /dev/stdout
// is a link to a regular file when the output is redirected to one, yet
// replacing that file by name would send what the program writes after it
// (the --at answers) nowhere.
bool IsAStream(const std::filesystem::path& output) {
    std::error_code status;
    const std::string path = std::filesystem::absolute(output, status).lexically_normal().generic_string();
    for (const char* pPrefix : {"/dev/", "/proc/"}) {
        if (path.rfind(pPrefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

VStagedOutput::VStagedOutput(const std::filesystem::path& output, const std::string& shownName) : mOutput(output) {
    std::error_code status;
    const std::filesystem::file_status target = std::filesystem::status(output, status);
    if ((std::filesystem::exists(target) && !std::filesystem::is_regular_file(target)) || IsAStream(output)) {
        throw VUsageError("--output: '" + shownName + "' exists and is not a regular file");
    }
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(output, status))) {
        std::error_code resolved;
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(output, resolved);
        if (!resolved) {
            mOutput = canonical;
        }
    }
    mStaged = FreeNameBeside(mOutput);
}

VStagedOutput::~VStagedOutput() {
    if (!mCommitted) {
        std::error_code ignored;
        std::filesystem::remove(mStaged, ignored);
    }
}

bool VStagedOutput::IsDrawn() const {
    std::error_code status;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(mStaged, status));
}

bool VStagedOutput::OutputExists() const {
    std::error_code status;
    return std::filesystem::exists(std::filesystem::status(mOutput, status));
}

bool VStagedOutput::Commit(std::string& error) {
    std::error_code status;
    std::filesystem::rename(mStaged, mOutput, status);
    if (status) {
        error = status.message();
        return false;
    }
    mCommitted = true;
    return true;
}
