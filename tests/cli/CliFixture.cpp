/*
 * Runs a command-line program inside a directory private to the test and hands back its status,
 * output and error text for checking. Run forwards to RunCopy, which builds the environment, sets
 * the working directory and evens out line ends, so expectations can be written once for both
 * platforms. ExpectRefused is built on Run. The directories made by the constructor have to exist
 * before a program runs or a file is written. Lines and HitAnswers then cut captured text into
 * pieces a test can compare.
 */
#include "tests/cli/CliFixture.h"

#include <sstream>

#include "tests/support/Files.h"
#include "tests/support/System.h"

namespace {

// Takes names directly inside the directory without descending, and returns them as a set, so a
// comparison does not depend on the order in which the file system lists them.
std::set<std::string> Entries(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

}  // namespace

// The member mScratch is constructed before this body runs. create_directory makes just the last
// part of a path, so the scratch directory itself must already be there.
VCliTest::VCliTest() {
    std::filesystem::create_directory(Work());
    std::filesystem::create_directory(Temp());
}

VCliResult VCliTest::Run(const std::vector<std::string>& arguments, const VEnvChanges& environment) const {
    return RunCopy(LUMIVAR_CLI, arguments, environment);
}

VCliResult VCliTest::RunCopy(const std::string& program, const std::vector<std::string>& arguments,
                             const VEnvChanges& environment) const {
    NTestEnvironment::VRunOptions options;
    // The command finds its interpreter itself (beside it on Linux, the
    // system's on Windows).
    options.mEnvironment = {{NTestEnvironment::kTempDirVariable, Temp().string()}};
    if (!NTestEnvironment::kInterpreterIsTheSystems) {
        options.mEnvironment["ComSpec"] = std::nullopt;
    }
    // Applied last, so an entry from the test replaces a default set above, including the
    // temporary directory or ComSpec.
    for (const auto& [name, value] : environment) {
        options.mEnvironment[name] = value;
    }
    options.mWorkDir = Work();
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    VCliResult result = NTestEnvironment::Run(argv, options);
    // Text written in the system's text mode: on Windows each line ends in
    // "\r\n", which the expectations spell "\n".
    if (std::string(NTestEnvironment::kLineEnd) != "\n") {
        for (std::string* pText : {&result.mOut, &result.mErr}) {
            std::string::size_type at = 0;
            // For "a\r\nb" the find stops at 1, the two characters become one "\n", and the search
            // resumes at 2, behind it.
            while ((at = pText->find(NTestEnvironment::kLineEnd, at)) != std::string::npos) {
                pText->replace(at, 2, "\n");
                ++at;
            }
        }
    }
    return result;
}

std::string VCliTest::WriteWorkFile(const std::string& name, const std::string& content) const {
    const std::filesystem::path file = Work() / name;
    NTestEnvironment::WriteFile(file, content);
    return file.string();
}

void VCliTest::ExpectRefused(const std::string& command, const std::vector<std::string>& arguments,
                             const std::string& message) const {
    SCOPED_TRACE(message);
    std::vector<std::string> args{command};
    args.insert(args.end(), arguments.begin(), arguments.end());
    const VCliResult result = Run(args);
    EXPECT_EQ(result.mStatus, 2);
    EXPECT_NE(result.mErr.find(message), std::string::npos) << result.mErr;
    EXPECT_EQ(result.mOut, "");
}

std::string VCliTest::Example(const std::string& name) {
    return (std::filesystem::path(LUMIVAR_SOURCE_DIR) / "examples" / name).string();
}

std::set<std::string> VCliTest::WorkEntries() const {
    return Entries(Work());
}
std::set<std::string> VCliTest::TempEntries() const {
    return Entries(Temp());
}

// A final line end yields no extra empty line, while an empty line in the middle is kept:
// "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> HitAnswers(const std::string& out) {
    std::vector<std::string> answers;
    for (const std::string& line : Lines(out)) {
        if (line.find('\t') != std::string::npos) {
            answers.push_back(line);
        }
    }
    return answers;
}
