// Runs the built lumivar-cmd as the component does, argv = { path,
// "/C <command line>" }, and looks at what it did.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;
using NTestEnvironment::VRunOptions;
using NTestEnvironment::VRunResult;
using NTestEnvironment::VScratchDir;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

const std::string kInterpreter = LUMIVAR_INTERPRETER;
const fs::path kProbe = LUMIVAR_CMD_PROBE;
// The bare name, without a slash, makes the interpreter search PATH for the probe.
const std::string kProbeName = kProbe.filename().string();

std::string NotFound(const std::string& name) {
    return "lumivar-cmd: " + name + ": command not found\n";
}

// The NUL-terminated elements written by the argv probe.
std::vector<std::string> SplitProbeOutput(const std::string& output) {
    std::vector<std::string> words;
    // An empty element counts as a word: the output "p", NUL, NUL, "x", NUL gives the three words
    // p, empty and x.
    std::size_t start = 0;
    for (std::size_t end = output.find('\0'); end != std::string::npos; end = output.find('\0', start)) {
        words.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    // Bytes behind the last NUL mean that the output was cut short. They become a marked word, so
    // the comparison in the test fails and shows them.
    if (start != output.size()) {
        words.push_back("<unterminated>" + output.substr(start));
    }
    return words;
}

VRunOptions WithVariable(const std::string& name, const std::string& value) {
    VRunOptions options;
    options.mEnvironment.emplace(name, value);
    return options;
}

// Every test gets its own object and thus a fresh mWork, so files made by one test are not seen by
// the next.
class InterpreterProcess : public testing::Test {
protected:
    // Runs the interpreter with `arguments`; the probe's directory is first on
    // PATH and the working directory is mWork.
    VRunResult Interpret(const std::vector<std::string>& arguments, VRunOptions options = {}) {
        options.mEnvironment.emplace("PATH", kProbe.parent_path().string() + ":/usr/bin:/bin");
        // A caller may choose another directory; otherwise relative names, and files a command
        // creates by mistake, end up in mWork, where WorkDirEntries finds them.
        if (options.mWorkDir.empty()) {
            options.mWorkDir = mWork.Path();
        }
        std::vector<std::string> argv{kInterpreter};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return NTestEnvironment::Run(argv, options);
    }

    VRunResult RunLine(const std::string& commandLine, VRunOptions options = {}) {
        // The whole line travels as a single argument, so its quotes and blanks reach the
        // interpreter exactly as the test wrote them.
        return Interpret({"/C " + commandLine}, std::move(options));
    }

    // A copy of the probe at `relativePath` below mWork.
    fs::path CopyProbe(const fs::path& relativePath) {
        const fs::path path = mWork.Path() / relativePath;
        fs::create_directories(path.parent_path());
        // copy_file takes over the permissions, so the copy can be executed, and it throws if the
        // path already exists.
        fs::copy_file(kProbe, path);
        return path;
    }

    // The order of a directory iteration is unspecified. The tests here expect at most one entry;
    // one that expects more must compare without regard to order.
    std::vector<fs::path> WorkDirEntries() const {
        std::vector<fs::path> entries;
        for (const fs::directory_entry& entry : fs::directory_iterator(mWork.Path())) {
            entries.push_back(entry.path().filename());
        }
        return entries;
    }

    VScratchDir mWork{"cmd-"};
};

// --- The program receives exactly the words of the command line ---

struct VArgvCase {
    const char* mName;
    std::string mArguments;          // the command line behind the program name
    std::vector<std::string> mArgv;  // what the program receives behind argv[0]
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const VArgvCase& testCase, std::ostream* pStream) {
    *pStream << testCase.mName;
}

// Takes WithParamInterface instead of TestWithParam, because the latter would bring in
// testing::Test a second time beside the one from InterpreterProcess.
class InterpreterArgv : public InterpreterProcess, public testing::WithParamInterface<VArgvCase> {};

TEST_P(InterpreterArgv, ProgramFoundOnPathReceivesTheSplitWords) {
    const VRunResult result = RunLine(kProbeName + " " + GetParam().mArguments);

    // argv[0] must be the name as written on the command line, not the full path found through
    // PATH.
    std::vector<std::string> expected{kProbeName};
    expected.insert(expected.end(), GetParam().mArgv.begin(), GetParam().mArgv.end());
    EXPECT_THAT(SplitProbeOutput(result.mOut), ElementsAreArray(expected));
    EXPECT_EQ(result.mStatus, 0);
    EXPECT_EQ(result.mErr, "");
}

const VArgvCase kArgvCases[] = {
    {"RenderCommand",
     R"(-Tpng -o"/tmp/x y/out.png" "/home/u/tmp/tempDotFile.tmp")",
     {"-Tpng", "-o/tmp/x y/out.png", "/home/u/tmp/tempDotFile.tmp"}},
    {"EmptyWords", R"("" a "")", {"", "a", ""}},
    {"BackslashesAndQuotes", R"(\\\"a "C:\Temp\\" \"x\" a\b)", {R"(\"a)", R"(C:\Temp\)", R"("x")", R"(a\b)"}},
    {"BlanksTabsAndQuotedBlanks", "  a\t\t\"b  c\"   ", {"a", "b  c"}},
    {"Utf8Text", "\"Grüße €\" 状态", {"Grüße €", "状态"}},
    {"ShellCharacters",
     R"($HOME %PATH% * > x | y && z ; 2>&1 `id` $(id))",
     {"$HOME", "%PATH%", "*", ">", "x", "|", "y", "&&", "z", ";", "2>&1", "`id`", "$(id)"}},
};
INSTANTIATE_TEST_SUITE_P(CommandLines, InterpreterArgv, testing::ValuesIn(kArgvCases),
                         [](const auto& info) { return std::string(info.param.mName); });

// The quotes around the program path are removed and its blanks kept, both for finding the file
// and for argv[0].
TEST_F(InterpreterProcess, QuotedProgramPathWithBlanksIsRunAsGiven) {
    const fs::path probe = CopyProbe("graph viz/my probe");

    const VRunResult result = RunLine("\"" + probe.string() + "\" -Tpng");

    EXPECT_THAT(SplitProbeOutput(result.mOut), ElementsAre(probe.string(), "-Tpng"));
    EXPECT_EQ(result.mStatus, 0);
}

TEST_F(InterpreterProcess, NameWithSlashIsTakenRelativeToTheWorkingDirectory) {
    CopyProbe("sub/" + kProbeName);
    // This copy could be run, so status 127 below means that the working directory was not
    // searched, not that the file is absent.
    CopyProbe("other-probe");

    const VRunResult relative = RunLine("sub/" + kProbeName + " a");
    EXPECT_THAT(SplitProbeOutput(relative.mOut), ElementsAre("sub/" + kProbeName, "a"));
    EXPECT_EQ(relative.mStatus, 0);

    // A bare name is looked up on PATH only, never in the working directory.
    const VRunResult bare = RunLine("other-probe a");
    EXPECT_EQ(bare.mStatus, 127);
    EXPECT_EQ(bare.mErr, NotFound("other-probe"));
}

// The arguments are joined to one line before it is split, so quotes inside an argument still
// group: "a b" arrives as one word and c as the next.
TEST_F(InterpreterProcess, WordsInFurtherArgumentsAreJoinedByBlanks) {
    const VRunResult result = Interpret({"/C", kProbeName, R"("a b")", "c"});

    EXPECT_THAT(SplitProbeOutput(result.mOut), ElementsAre(kProbeName, "a b", "c"));
    EXPECT_EQ(result.mStatus, 0);
}

TEST_F(InterpreterProcess, LowerCaseSwitchIsAccepted) {
    const VRunResult result = Interpret({"/c " + kProbeName + " x"});

    EXPECT_THAT(SplitProbeOutput(result.mOut), ElementsAre(kProbeName, "x"));
}

// cat repeats its input until the end, so equal output shows that the program inherits the
// interpreter's standard input and output.
TEST_F(InterpreterProcess, ProgramReadsTheInterpretersStandardInput) {
    VRunOptions options;
    options.mInput = "line one\nGrüße\n";

    const VRunResult result = RunLine("/bin/cat", options);

    EXPECT_EQ(result.mOut, "line one\nGrüße\n");
    EXPECT_EQ(result.mStatus, 0);
}

// --- Nothing but quoting is interpreted ---

TEST_F(InterpreterProcess, RedirectionVariablesAndChainingAreNotInterpreted) {
    // Gives the * in the command line something to match; a shell would replace it with this name.
    mWork.AddFile("present.txt");

    // printf applies %s to each further argument in turn and puts nothing between them, so the
    // output is all the words glued together. Any word that was expanded or taken as an operator
    // would be missing or changed.
    const VRunResult result = RunLine(R"(/usr/bin/printf %s "$HOME" ">" x ; touch y && touch z | touch w %PATH% *)");

    EXPECT_EQ(result.mOut, "$HOME>x;touchy&&touchz|touchw%PATH%*");
    EXPECT_EQ(result.mStatus, 0);
    // Had the redirection or one of the touch commands taken effect, x, y, z or w would be here as
    // well.
    EXPECT_THAT(WorkDirEntries(), ElementsAre("present.txt"));
}

// --- Exit status ---

TEST_F(InterpreterProcess, ExitStatusOfTheProgramIsPassedOn) {
    // 255 is the greatest status a process can return. 200 lies above 128, where ends by signal
    // are reported, and must still pass unchanged.
    for (const int status : {0, 1, 7, 200, 255}) {
        SCOPED_TRACE(status);
        const VRunResult result = RunLine(kProbeName, WithVariable("LUMIVAR_PROBE_EXIT", std::to_string(status)));
        EXPECT_EQ(result.mStatus, status);
    }
}

TEST_F(InterpreterProcess, ProgramEndedByASignalGives128PlusTheSignal) {
    // Gives 137 for signal 9 and 143 for signal 15, the convention of Linux shells.
    for (const int signalNumber : {9, 15}) {
        SCOPED_TRACE(signalNumber);
        const VRunResult result =
            RunLine(kProbeName, WithVariable("LUMIVAR_PROBE_SIGNAL", std::to_string(signalNumber)));
        EXPECT_EQ(result.mStatus, 128 + signalNumber);
    }
}

TEST_F(InterpreterProcess, ProgramNotFoundGives127AndALinuxShellsMessage) {
    // A bare name goes through the PATH search and a name with a slash is used directly; both
    // failures must look the same.
    for (const std::string& name : {std::string("no-such-program-lumivar"), std::string("/no/such/dir/dot")}) {
        SCOPED_TRACE(name);
        const VRunResult result = RunLine(name + " -Tpng \"a b\"");
        EXPECT_EQ(result.mStatus, 127);
        // The message names only the program, without its arguments.
        EXPECT_EQ(result.mErr, NotFound(name));
        EXPECT_EQ(result.mOut, "");
    }
}

// An empty name joined to a directory from PATH would name the directory itself; the result must
// nevertheless be "not found" and not a failed attempt to run a directory.
TEST_F(InterpreterProcess, EmptyProgramNameIsNotFound) {
    const VRunResult result = RunLine(R"("" x)");

    EXPECT_EQ(result.mStatus, 127);
    EXPECT_EQ(result.mErr, NotFound(""));
}

// 126 tells a file that exists but cannot be run from one that is not found, which gives 127. The
// reason comes from strerror here too, so the test does not depend on the wording of the C
// library.
TEST_F(InterpreterProcess, FileThatIsNotExecutableGives126) {
    mWork.AddFile("notes.txt", "text\n");

    const VRunResult result = RunLine("./notes.txt");

    EXPECT_EQ(result.mStatus, 126);
    EXPECT_EQ(result.mErr, "lumivar-cmd: ./notes.txt: " + std::string(std::strerror(EACCES)) + "\n");
}

// --- Invocation ---

TEST_F(InterpreterProcess, WithoutTheSwitchPrintsUsageAndGives2) {
    // In turn: no argument at all, a command without the switch, the switch glued to the command,
    // and a different switch. In each case nothing may be run.
    const std::vector<std::vector<std::string>> invocations{{}, {"dot -Tpng"}, {"/Cdot"}, {"/K dot"}};
    for (const std::vector<std::string>& arguments : invocations) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const VRunResult result = Interpret(arguments);
        EXPECT_EQ(result.mStatus, 2);
        EXPECT_EQ(result.mErr, "usage: lumivar-cmd \"/C <command line>\"\n");
        EXPECT_EQ(result.mOut, "");
    }
}

// A line without any word is a success, in contrast to a quoted empty name, which is a word and
// gives 127.
TEST_F(InterpreterProcess, EmptyCommandLineDoesNothing) {
    for (const std::string argument : {"/C", "/C ", "/C  \t  "}) {
        SCOPED_TRACE(argument);
        const VRunResult result = Interpret({argument});
        EXPECT_EQ(result.mStatus, 0);
        EXPECT_EQ(result.mOut, "");
        EXPECT_EQ(result.mErr, "");
    }
    EXPECT_THAT(WorkDirEntries(), IsEmpty());
}

// --- The del built-in ---

TEST_F(InterpreterProcess, DelDeletesQuotedPathsWithBlanks) {
    const fs::path calc = mWork.AddFile("tempCalcFile.tmp");
    // The two blanks in a row would shrink to one if the path were split and joined again on the
    // way.
    const fs::path blanks = mWork.AddFile("my  dot file.tmp");

    const VRunResult result = RunLine("del \"" + calc.string() + "\" \"" + blanks.string() + "\"");

    EXPECT_EQ(result.mStatus, 0);
    EXPECT_EQ(result.mErr, "");
    EXPECT_THAT(WorkDirEntries(), IsEmpty());
}

TEST_F(InterpreterProcess, DelAnswersToAnyCaseAndEraseAndIgnoresSwitches) {
    for (const std::string command : {"DEL", "Del", "erase", "ERASE /F /Q"}) {
        SCOPED_TRACE(command);
        // Made anew in each round, because the round before has deleted it.
        const fs::path file = mWork.AddFile("x y.tmp");
        const VRunResult result = RunLine(command + " \"" + file.string() + "\"");
        EXPECT_EQ(result.mStatus, 0);
        EXPECT_FALSE(fs::exists(file));
    }
}

// The missing file is named first, so the test also shows that the built-in goes on to the second
// path and that its status becomes the interpreter's exit status.
TEST_F(InterpreterProcess, DelOfAMissingFileReportsItAndGives1) {
    const fs::path missing = mWork.Path() / "tempDotFile.tmp";
    const fs::path present = mWork.AddFile("present.tmp");

    const VRunResult result = RunLine("del \"" + missing.string() + "\" \"" + present.string() + "\"");

    EXPECT_EQ(result.mStatus, 1);
    EXPECT_EQ(result.mErr, "Could Not Find " + missing.string() + "\n");
    EXPECT_FALSE(fs::exists(present));
}

TEST_F(InterpreterProcess, DelLeavesADirectory) {
    const fs::path directory = mWork.Path() / "a dir";
    fs::create_directory(directory);

    const VRunResult result = RunLine("del \"" + directory.string() + "\"");

    EXPECT_EQ(result.mStatus, 1);
    EXPECT_EQ(result.mErr, directory.string() + " is a directory and was not deleted.\n");
    EXPECT_TRUE(fs::is_directory(directory));
}

// --- The host's process id, as the component's platform layer passes it ---

extern "C" char** environ;

// Starts the interpreter as the platform layer does, leader of a group of its
// own, with LUMIVAR_CMD_PARENT set to `parent` (unset when nullopt), and
// returns its exit status.
int RunAsGroupLeader(const std::string& commandLine, const std::optional<std::string>& parent) {
    // Copies the environment without the variable, so a value inherited by the test run cannot
    // reach the "not set" case or stand beside the new one. The 19 characters include the equals
    // sign, so longer names with the same beginning are kept.
    std::vector<std::string> environment;
    for (char** p = environ; *p != nullptr; ++p) {
        if (std::strncmp(*p, "LUMIVAR_CMD_PARENT=", 19) != 0) {
            environment.emplace_back(*p);
        }
    }
    if (parent) {
        environment.push_back("LUMIVAR_CMD_PARENT=" + *parent);
    }
    // Collects pointers into the strings, so this must come after the last push_back to
    // environment; a growing vector would move the strings and leave the pointers dangling. The
    // null pointer at the end marks the end of the list.
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    // posix_spawn wants pointers to non-const characters, hence the local copies, which live until
    // the call is done.
    std::string program = kInterpreter;
    std::string argument = "/C " + commandLine;
    char* argv[] = {program.data(), argument.data(), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose id is the child's own process id, which makes the child its
    // leader.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    // posix_spawn returns the error number itself. Without file actions the child keeps the
    // standard streams of the test.
    const int error = ::posix_spawn(&pid, argv[0], nullptr, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        return -1;
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended; the loop then waits again.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    // -1 stands for a failed start and for an end by signal, and cannot be mistaken for an exit
    // status, which lies between 0 and 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A parent other than the one named means the host ended before the
// interpreter armed its parent-death signal: nothing runs. The variable never
// reaches the program.
TEST_F(InterpreterProcess, RunsTheCommandOnlyWhileTheNamedParentIsItsParent) {
    struct VCase {
        const char* name;
        std::optional<std::string> parent;
        bool runs;
    };
    // The test process starts the interpreter directly, so its own id is the matching one. Without
    // the variable there is nothing to compare and the command runs.
    const VCase cases[] = {
        {"the test itself", std::to_string(::getpid()), true},
        {"not set", std::nullopt, true},
        {"another process", "1", false},
    };
    for (const VCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path seen = mWork.Path() / "seen";
        // Removes the file of the round before, so that its existence below tells only about this
        // case.
        fs::remove(seen);
        // The interpreter passes $ and > on as plain text and sh interprets them. The form
        // ${NAME-unset} gives "unset" only if the variable does not exist at all; an empty value
        // would give an empty line. The single quotes are for sh, in case the path contains
        // blanks.
        const int status =
            RunAsGroupLeader("/bin/sh -c \"echo ${LUMIVAR_CMD_PARENT-unset} > '" + seen.string() + "'\"", c.parent);
        // A refused command gives 127, the same status as a program that was not found, so the
        // file is checked as well.
        EXPECT_EQ(status, c.runs ? 0 : 127);
        EXPECT_EQ(fs::exists(seen), c.runs);
        if (c.runs) {
            std::ifstream in(seen);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "unset\n");
        }
    }
}

}  // namespace
