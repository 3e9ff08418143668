/*
 * Runs a command through RunChild with its output captured in files, and offers three ways to
 * learn of a failed start. TryRun does the work and leaves mStarted false, Run turns that into an
 * exception, and RunProgram turns it, or a non-zero status, into nullopt.
 */
#include "tests/support/ProcessRunner.h"

#include <optional>
#include <stdexcept>

#include "tests/support/Files.h"
#include "tests/support/RunChild.h"
#include "tests/support/ScratchDir.h"

namespace NTestEnvironment {

VRunResult TryRun(const std::vector<std::string>& argv, const VRunOptions& options) {
    VRunResult result;
    if (argv.empty()) {
        return result;
    }
    // Lives until this function returns, so both files must be read into the result before then.
    const VScratchDir capture("run-");
    const std::filesystem::path outPath = capture.Path() / "stdout";
    const std::filesystem::path errPath = capture.Path() / "stderr";
    std::optional<std::filesystem::path> inPath;
    if (options.mInput) {
        inPath = capture.AddFile("stdin", *options.mInput);
    }
    // The null pointer tells RunChild that the child keeps the test's own standard input.
    RunChild(argv, options, outPath, errPath, inPath ? &*inPath : nullptr, result);
    if (!result.mStarted) {
        return result;
    }
    if (!options.mStdoutUnread) {
        result.mOut = ReadFile(outPath);
    }
    result.mErr = ReadFile(errPath);
    return result;
}

VRunResult Run(const std::vector<std::string>& argv, const VRunOptions& options) {
    VRunResult result = TryRun(argv, options);
    if (!result.mStarted) {
        throw std::runtime_error("cannot start " + (argv.empty() ? std::string("an empty command") : argv[0]));
    }
    return result;
}

std::optional<std::string> RunProgram(const std::vector<std::string>& argv) {
    const VRunResult result = TryRun(argv);
    if (!result.mStarted || result.mStatus != 0) {
        return std::nullopt;
    }
    return result.mOut;
}

}  // namespace NTestEnvironment
