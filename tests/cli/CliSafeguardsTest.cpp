// lumivar render with layout tools that hang, fail or are killed, with
// renderings side by side in one temporary directory, and with the program
// itself killed while a command runs. Time limits only bound the hangs.
#if !defined(_WIN32)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/cli/CliFixture.h"
#include "tests/support/Files.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/RenderEnvironment.h"

extern char** environ;

using ::testing::HasSubstr;

namespace {

class VSafeguardTest : public VCliTest {
protected:
    // An executable shell script in the work directory.
    std::string Script(const std::string& name, const std::string& body) const {
        const std::string path = WriteWorkFile(name, "#!/bin/sh\n" + body);
        ::chmod(path.c_str(), 0755);
        return path;
    }
    std::vector<std::string> Render(const std::string& output, std::vector<std::string> more) const {
        std::vector<std::string> args{
            "render", Example("body-controller.json"), "--state-group", "Session", "-o", WorkFile(output)};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // Runs lumivar with `arguments`, whose layout tool notes its pids in
    // pids-<name>, and ends it by `signal` once the tool runs: lumivar ends
    // by that signal, and the tool and its child with it.
    void EndWhileTheToolHangs(const std::vector<std::string>& arguments, const std::string& name, int signal) const;
    // A layout tool that writes its process id and its child's into
    // pids-<name> in the work directory and never ends.
    std::string HangingTool(const std::string& name) const {
        return Script(name + ".sh", "echo $$ >> '" + WorkFile("pids-" + name) + "'\nsleep 1000 &\necho $! >> '" +
                                        WorkFile("pids-" + name) + "'\nwait\n");
    }
};

TEST_F(VSafeguardTest, HungLayoutToolIsEndedAtTheTimeLimit) {
    const VCliResult result = Run(Render("g.png", {"--layout-tool", HangingTool("hang"), "--timeout", "1"}));
    EXPECT_EQ(result.mStatus, 1);
    EXPECT_THAT(result.mErr, HasSubstr("time limit of 1 seconds"));
    EXPECT_THAT(result.mErr, HasSubstr("hang.sh -Tpng"));
    const std::vector<pid_t> pids = NTestEnvironment::ReadPids(WorkFile("pids-hang"));
    EXPECT_EQ(pids.size(), 4u);  // the image run and the layout run
    EXPECT_TRUE(NTestEnvironment::AllEnd(pids));
    EXPECT_EQ(TempEntries(), std::set<std::string>{});  // the process's own directory went with it
}

// Failures that once gave exit status 0: each is reported with the status
// and the tool's own last lines of error output. The image of an earlier
// rendering stays as it was, whatever the failed rendering drew, and the
// message says whether it drew anything.
TEST_F(VSafeguardTest, FailingLayoutToolsExitWithOne) {
    NTestEnvironment::RequireDot();
    struct VCase {
        const char* title;
        std::string tool;
        std::vector<std::string> messageParts;
    };
    const std::string outputOf = "for a; do case \"$a\" in -o*) out=\"${a#-o}\";; esac; done\n";
    const std::string drewNothing = "no image was drawn; '" + WorkFile("g.png") + "' is as it was";
    const std::string drewSomething =
        "the image it drew may be incomplete and was not kept; '" + WorkFile("g.png") + "' is as it was";
    const std::vector<VCase> cases = {
        {"exit status 3",
         Script("three.sh", "echo 'tool: broken' >&2\nexit 3\n"),
         {"exit status 3", "tool: broken", drewNothing}},
        {"killed after writing 2000 bytes",
         Script("killed.sh", outputOf + "head -c 2000 /dev/zero > \"$out\"\nkill -9 $$\n"),
         {"exit status 137", drewSomething}},
        {"the layout run writes something other than DOT and ends well",
         Script("garbage.sh", outputOf + "case \"$*\" in *-Tdot*) echo 'no graph here' > \"$out\"; exit 0;; esac\n"
                                         "exec dot \"$@\"\n"),
         {"gave the position of no node", "garbage.sh -q -Tdot", drewSomething}},
        {"only the layout run fails",
         Script("layout-fails.sh", "case \"$*\" in *-Tdot*) echo 'layout: no' >&2; exit 4;; esac\nexec dot \"$@\"\n"),
         {"exit status 4", "layout: no", drewSomething}},
    };
    for (const VCase& c : cases) {
        SCOPED_TRACE(c.title);
        WriteWorkFile("g.png", "old image");
        const std::set<std::string> before = WorkEntries();
        const VCliResult result = Run(Render("g.png", {"--layout-tool", c.tool, "--at", "10,10"}));
        EXPECT_EQ(result.mStatus, 1);
        for (const std::string& part : c.messageParts) {
            EXPECT_THAT(result.mErr, HasSubstr(part));
        }
        EXPECT_THAT(result.mErr, HasSubstr("lumivar: a command of the rendering failed"));
        EXPECT_THAT(result.mOut, ::testing::Not(HasSubstr("10,10\t")));
        EXPECT_EQ(NTestEnvironment::ReadFile(WorkFile("g.png")), "old image");
        EXPECT_EQ(WorkEntries(), before) << "a file of the rendering was left";
    }
}

// An output that exists but is no regular file would never receive the
// image (the commands' standard output is the null device): refused.
TEST_F(VSafeguardTest, AnOutputThatIsNoRegularFileIsRefused) {
    std::filesystem::create_directory(Work() / "dir");
    for (const std::string& output :
         std::vector<std::string>{"/dev/stdout", "/dev/full", "/dev/null", WorkFile("dir")}) {
        SCOPED_TRACE(output);
        const VCliResult result = Run(
            {"render", Example("body-controller.json"), "--state-group", "Session", "-o", output, "--format", "png"});
        EXPECT_EQ(result.mStatus, 2);
        EXPECT_THAT(result.mErr, HasSubstr("'" + output + "' exists and is not a regular file"));
        EXPECT_EQ(result.mOut, "") << "a command was run";
    }
}

// Through a link to an image the image is replaced, and the link kept.
TEST_F(VSafeguardTest, AnOutputLinkedToAnImageIsRedrawnThroughTheLink) {
    NTestEnvironment::RequireDot();
    WriteWorkFile("real.png", "old image");
    std::filesystem::create_symlink(Work() / "real.png", Work() / "link.png");
    const VCliResult result = Run(Render("link.png", {}));
    ASSERT_EQ(result.mStatus, 0) << result.mErr;
    EXPECT_TRUE(std::filesystem::is_symlink(Work() / "link.png"));
    EXPECT_EQ(NTestEnvironment::ReadFile(WorkFile("real.png")).substr(1, 3), "PNG");
}

TEST_F(VSafeguardTest, TheToolsOwnMessageIsShownWhenItFails) {
    NTestEnvironment::RequireDot();
    const VCliResult result = Run(Render("g.png", {"--format", "pngx"}));
    EXPECT_EQ(result.mStatus, 1);
    EXPECT_THAT(result.mErr, HasSubstr("Format: \"pngx\" not recognized"));
}

// Something else planted as the layout output file keeps the layout tool
// from running: a failure, logged with the file's name, and no answer.
TEST_F(VSafeguardTest, APlantedLayoutOutputFileIsAFailure) {
    NTestEnvironment::RequireDot();
    // The rendering's temporary directory is its process's own: the layout
    // tool plants the file there while it draws the image, before the
    // component makes the layout output file.
    const std::string tool = WriteWorkFile("plant-then-dot", R"(#!/bin/sh
planted="$TMPDIR/tempCalcFile.tmp"
case "$*" in
  *-Tpng*)
    case "$PLANT" in
      fifo) mkfifo "$planted" ;;
      directory) mkdir "$planted" ;;
      link) ln -s "$VICTIM" "$planted" ;;
    esac ;;
esac
exec dot "$@"
)");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    const std::string victim = WriteWorkFile("victim", "precious");
    for (const char* plant : {"fifo", "directory", "link"}) {
        SCOPED_TRACE(plant);
        const VCliResult result =
            Run(Render("g.png", {"--layout-tool", tool, "--at", "10,10"}), {{"PLANT", plant}, {"VICTIM", victim}});
        EXPECT_EQ(result.mStatus, 1);
        EXPECT_THAT(result.mErr, HasSubstr("The layout output file could not be made"));
        EXPECT_THAT(result.mErr, HasSubstr("/tempCalcFile.tmp"));
        EXPECT_THAT(result.mOut, ::testing::Not(HasSubstr("10,10\t")));
    }
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
}

// Eight renderings at once in one temporary directory give what each gives
// alone: the same image bytes and the same answers.
TEST_F(VSafeguardTest, ParallelRenderingsGiveTheSerialResults) {
    NTestEnvironment::RequireDot();
    struct VConfig {
        const char* file;
        const char* variant;
        const char* group;
    };
    const std::vector<VConfig> configs = {
        {"body-controller.json", "BodyCtrl", "Session"},
        {"body-controller.json", "BodyCtrl", "SecurityAccess"},
        {"engine-controller.json", "EngineDiesel", "Session"},
        {"engine-controller.json", "EngineDiesel", "Security"},
        {"engine-controller.json", "EngineHybrid", "DtcSetting"},
        {"engine-controller.json", "EngineHybrid", "Communication"},
        {"engine-controller.json", "EngineService", "Session"},
        {"engine-controller.json", "EngineService", "Security"},
    };
    std::vector<std::string> at;
    for (int x = 10; x < 800; x += 60) {
        for (int y = 10; y < 500; y += 40) {
            at.push_back("--at");
            at.push_back(std::to_string(x) + "," + std::to_string(y));
        }
    }
    const auto args = [&](std::size_t i, const std::string& output) {
        std::vector<std::string> a{"render",        Example(configs[i].file), "--variant", configs[i].variant,
                                   "--state-group", configs[i].group,         "-o",        WorkFile(output)};
        a.insert(a.end(), at.begin(), at.end());
        return a;
    };

    std::vector<VCliResult> serial;
    for (std::size_t i = 0; i < configs.size(); ++i) {
        serial.push_back(Run(args(i, "serial" + std::to_string(i) + ".png")));
        ASSERT_EQ(serial.back().mStatus, 0) << serial.back().mErr;
    }
    std::vector<VCliResult> parallel(configs.size());
    {
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < configs.size(); ++i) {
            threads.emplace_back([&, i] { parallel[i] = Run(args(i, "parallel" + std::to_string(i) + ".png")); });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    for (std::size_t i = 0; i < configs.size(); ++i) {
        SCOPED_TRACE(std::string(configs[i].variant) + " " + configs[i].group);
        EXPECT_EQ(parallel[i].mStatus, 0) << parallel[i].mErr;
        EXPECT_EQ(HitAnswers(parallel[i].mOut), HitAnswers(serial[i].mOut));
        EXPECT_NE(HitAnswers(serial[i].mOut), std::vector<std::string>(HitAnswers(serial[i].mOut).size(), ""));
        const std::string image = NTestEnvironment::ReadFile(WorkFile("parallel" + std::to_string(i) + ".png"));
        EXPECT_FALSE(image.empty());
        EXPECT_TRUE(image == NTestEnvironment::ReadFile(WorkFile("serial" + std::to_string(i) + ".png")));
    }
    EXPECT_EQ(TempEntries(), std::set<std::string>{});  // the process's own directory went with it
}

// Starts lumivar with `arguments` and TMPDIR `temp`, ComSpec unset, without
// waiting; its standard output and error go to the null device.
pid_t StartCli(const std::vector<std::string>& arguments, const std::string& temp) {
    std::vector<std::string> args{LUMIVAR_CLI};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** p = environ; *p != nullptr; ++p) {
        if (std::strncmp(*p, "ComSpec=", 8) != 0 && std::strncmp(*p, "TMPDIR=", 7) != 0 &&
            std::strncmp(*p, "LUMIVAR_COMMAND_TIMEOUT=", 24) != 0) {
            environment.emplace_back(*p);
        }
    }
    environment.push_back("TMPDIR=" + temp);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The process ids a hanging tool wrote into `pidFile`, once it and its child
// have started (bounded).
std::vector<pid_t> StartedTool(const std::string& pidFile) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (NTestEnvironment::ReadPids(pidFile).size() < 2 && std::chrono::steady_clock::now() < bound) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return NTestEnvironment::ReadPids(pidFile);
}

// lumivar killed while its layout tool hangs: the interpreter, the tool and
// the tool's own child end with it.
TEST_F(VSafeguardTest, KilledHostLeavesNoCommandRunning) {
    const pid_t host =
        StartCli(Render("g.png", {"--layout-tool", HangingTool("orphan"), "--timeout", "0"}), Temp().string());
    ASSERT_GT(host, 0);
    const std::vector<pid_t> pids = StartedTool(WorkFile("pids-orphan"));
    ::kill(host, SIGKILL);
    int status = 0;
    ::waitpid(host, &status, 0);
    ASSERT_EQ(pids.size(), 2u);
    EXPECT_TRUE(NTestEnvironment::AllEnd(pids));
}

void VSafeguardTest::EndWhileTheToolHangs(const std::vector<std::string>& arguments, const std::string& name,
                                          int signal) const {
    const pid_t host = StartCli(arguments, Temp().string());
    ASSERT_GT(host, 0);
    const std::vector<pid_t> pids = StartedTool(WorkFile("pids-" + name));
    ::kill(host, signal);
    int status = 0;
    ::waitpid(host, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    ASSERT_EQ(pids.size(), 2u);
    EXPECT_TRUE(NTestEnvironment::AllEnd(pids));
}

// Ended by a signal it may catch, lumivar also removes the rendering's
// temporary files, and still ends by that signal.
TEST_F(VSafeguardTest, TerminatedHostLeavesNoCommandAndNoTemporaryFile) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const std::string name = "term" + std::to_string(signal);
        // A tool that has begun the image when the host is ended.
        const std::string tool = Script(name + "-drawing.sh",
                                        "for a; do case \"$a\" in -o*) out=\"${a#-o}\";; esac; done\n"
                                        "echo partial > \"$out\"\nexec '" +
                                            HangingTool(name) + "'\n");
        EndWhileTheToolHangs(Render("g.png", {"--layout-tool", tool, "--timeout", "0"}), name, signal);
        EXPECT_EQ(TempEntries(), std::set<std::string>{});  // the process's own directory went with it
        for (const std::string& entry : WorkEntries()) {
            EXPECT_EQ(entry.find(".g.png."), std::string::npos) << "the image begun was left: " << entry;
        }
        EXPECT_FALSE(std::filesystem::exists(Work() / "g.png"));
    }
}

// lumivar diff ended while it draws its page: an earlier page stays as it
// was, and neither the page begun nor the process's own directory is left.
TEST_F(VSafeguardTest, EndedDiffLeavesTheEarlierPageAndNothingOfItsOwn) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const std::string name = "diff" + std::to_string(signal);
        WriteWorkFile("page.html", "an earlier page");
        EndWhileTheToolHangs({"diff", Example("engine-controller.json"), Example("engine-controller-next.json"),
                              "--format", "html", "-o", WorkFile("page.html"), "--layout-tool", HangingTool(name)},
                             name, signal);
        EXPECT_EQ(NTestEnvironment::ReadFile(WorkFile("page.html")), "an earlier page");
        EXPECT_EQ(TempEntries(), std::set<std::string>{});
        for (const std::string& entry : WorkEntries()) {
            EXPECT_EQ(entry.find(".page.html."), std::string::npos) << "the page begun was left: " << entry;
        }
    }
}

// render --all ended by a signal while two charts are being drawn: their
// renderings and layout tools end with it, and neither a begun image nor
// the run's temporary directory is left. Killed outright, the renderings
// still end with it and remove their images; the run's directory goes at
// the next start.
TEST_F(VSafeguardTest, EndedRenderAllLeavesNoRenderingNoBegunImageAndNoRunDirectory) {
    NTestEnvironment::RequireDot();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(signal);
        const std::string name = "all" + std::to_string(signal);
        const std::string tool = Script(name + "-drawing.sh",
                                        "for a; do case \"$a\" in -o*) out=\"${a#-o}\";; esac; done\n"
                                        "echo partial > \"$out\"\nexec '" +
                                            HangingTool(name) + "'\n");
        const std::string dir = WorkFile(name);
        const pid_t host = StartCli({"render", Example("engine-controller.json"), "--all", "-o", dir, "--jobs", "2",
                                     "--layout-tool", tool, "--timeout", "0"},
                                    Temp().string());
        ASSERT_GT(host, 0);
        // Both jobs' tools and their children.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const std::string pidFile = WorkFile("pids-" + name);
        while (NTestEnvironment::ReadPids(pidFile).size() < 4 && std::chrono::steady_clock::now() < bound) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(host, signal);
        int status = 0;
        ::waitpid(host, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        const std::vector<pid_t> pids = NTestEnvironment::ReadPids(pidFile);
        ASSERT_EQ(pids.size(), 4u);
        EXPECT_TRUE(NTestEnvironment::AllEnd(pids));
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos)
                << "a begun image was left: " << entry.path();
        }
        if (signal == SIGKILL) {
            EXPECT_EQ(TempEntries(), std::set<std::string>{"lumivar-run-" + std::to_string(host) + "-0"});
            const VCliResult next = Run(Render(name + ".png", {}));
            EXPECT_EQ(next.mStatus, 0) << next.mErr;
        }
        EXPECT_EQ(TempEntries(), std::set<std::string>{});
    }
}

// Each rendering has a directory of its own in the temporary directory,
// private to the user, for the component's temporary files and its lock.
TEST_F(VSafeguardTest, EachRenderingKeepsItsTemporaryFilesInADirectoryOfItsOwn) {
    const std::string tool = Script("where.sh",
                                    "for last in \"$@\"; do :; done\n"
                                    "dir=$(dirname \"$last\")\n"
                                    "echo \"$dir $(stat -c %a \"$dir\")\" >> '" +
                                        WorkFile("dirs") + "'\nexec dot \"$@\"\n");
    const VCliResult result = Run(Render("own.png", {"--layout-tool", tool}));
    ASSERT_EQ(result.mStatus, 0) << result.mErr;
    const std::vector<std::string> lines = Lines(NTestEnvironment::ReadFile(WorkFile("dirs")));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], lines[1]);
    const std::filesystem::path dir = lines[0].substr(0, lines[0].rfind(' '));
    EXPECT_EQ(dir.parent_path(), Temp());
    EXPECT_EQ(dir.filename().string().rfind("lumivar-run-", 0), 0u) << dir;
    EXPECT_EQ(lines[0].substr(lines[0].rfind(' ') + 1), "700");
    EXPECT_EQ(TempEntries(), std::set<std::string>{});
}

// What a process killed outright left behind goes at the next start; the
// directories of processes that run, and whatever else is there, stay.
TEST_F(VSafeguardTest, DirectoriesOfProcessesThatNoLongerRunAreRemovedAtTheNextStart) {
    pid_t gone = 0;
    char* argv[] = {const_cast<char*>("true"), nullptr};
    ASSERT_EQ(::posix_spawnp(&gone, "true", nullptr, nullptr, argv, environ), 0);
    ::waitpid(gone, nullptr, 0);
    const std::string goneDir = "lumivar-run-" + std::to_string(gone) + "-0";
    const std::string runningDir = "lumivar-run-" + std::to_string(::getpid()) + "-0";
    for (const std::string& name : {goneDir, runningDir, std::string("lumivar-run-x"), std::string("other")}) {
        std::filesystem::create_directories(Temp() / name / "sub");
        NTestEnvironment::WriteFile(Temp() / name / "sub" / "tempDotFile.tmp", "digraph {}");
    }
    // A link of a leftover's name is not followed.
    std::filesystem::create_directory(Work() / "target");
    NTestEnvironment::WriteFile(Work() / "target" / "keep", "x");
    const std::string linkName = "lumivar-run-" + std::to_string(gone) + "-1";
    std::filesystem::create_directory_symlink(Work() / "target", Temp() / linkName);

    const VCliResult result = Run(Render("next.png", {}));
    ASSERT_EQ(result.mStatus, 0) << result.mErr;
    EXPECT_EQ(TempEntries(), (std::set<std::string>{runningDir, "lumivar-run-x", "other", linkName}));
    EXPECT_TRUE(std::filesystem::exists(Work() / "target" / "keep"));
}

// Renderings of different processes never wait for each other: one whose
// layout tool is held does not hold up another.
TEST_F(VSafeguardTest, ARenderingOfAnotherProcessDoesNotWaitForOneThatIsHeld) {
    const std::string gate = WorkFile("gate");
    // Held until the gate opens, 10 s at most.
    const std::string held = Script("held.sh", "i=0\nwhile [ ! -e '" + gate +
                                                   "' ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i+1)); done\n"
                                                   "exec dot \"$@\"\n");
    std::thread first([&] { (void)Run(Render("held.png", {"--layout-tool", held})); });
    // The held rendering has its directory and is inside its turn.
    for (int waited = 0; waited < 1000 && TempEntries().empty(); ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    const VCliResult second = Run(Render("free.png", {"--timeout", "20"}));
    const std::chrono::steady_clock::duration took = std::chrono::steady_clock::now() - start;
    NTestEnvironment::WriteFile(gate, "");
    first.join();
    EXPECT_EQ(second.mStatus, 0) << second.mErr;
    EXPECT_LT(took, std::chrono::seconds(5)) << "the second rendering waited for the first";
    EXPECT_EQ(TempEntries(), std::set<std::string>{});
}

// The component's messages reach the user as the command's own, without the
// source position they were logged at; --verbose adds it for a fault report.
TEST_F(VSafeguardTest, MessagesShowSourcePositionsOnlyWhenVerbose) {
    const std::string tool = Script("fails.sh", "echo 'tool: broken' >&2\nexit 3\n");
    struct VCase {
        bool verbose;
        const char* lineStart;
    };
    for (const VCase& c : {VCase{false, "lumivar: error 2: The command failed with exit status 3"},
                           VCase{true, "visualizer/CommandExecution.cpp:"}}) {
        SCOPED_TRACE(c.verbose);
        std::vector<std::string> extra = {"--layout-tool", tool};
        if (c.verbose) {
            extra.emplace_back("--verbose");
        }
        const VCliResult result = Run(Render("g.png", extra));
        EXPECT_EQ(result.mStatus, 1);
        EXPECT_THAT(result.mErr, ::testing::StartsWith(c.lineStart));
        EXPECT_THAT(result.mErr, HasSubstr("tool: broken"));
    }
}

}  // namespace

#else  // _WIN32

// The Windows side: renderings in separate processes that share one
// temporary directory take turns through LockFileEx on its lock file. The
// Linux cases drive shell scripts, signals, posix_spawn and /proc.
#include <gtest/gtest.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/CliFixture.h"
#include "tests/support/Files.h"
#include "tests/support/RenderEnvironment.h"

namespace {

// Holds each arriving thread until `count` have arrived. Not std::latch: the
// MinGW GCC 12 library's wait loads the counter's version, then blocks on its
// condition variable without checking again under the lock, and the last
// arrival notifies without taking that lock; a notification in between is
// lost and that thread waits for ever after the count has reached zero.
class VStartGate {
public:
    explicit VStartGate(int count) : mLeft(count) {}

    void ArriveAndWait() {
        std::unique_lock<std::mutex> lock(mMutex);
        if (--mLeft == 0) {
            mAllArrived.notify_all();
            return;
        }
        mAllArrived.wait(lock, [this] { return mLeft == 0; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mAllArrived;
    int mLeft;
};

// A description of one state group whose states are named after `rendering`
// (R<rendering>S<k>, one more per rendering), chained by one service, so
// that each rendering's answers can only come from its own drawing.
std::string ChainDescription(int rendering) {
    std::string states;
    std::string transitions;
    for (int k = 0; k <= rendering + 1; ++k) {
        const std::string id = "R" + std::to_string(rendering) + "S" + std::to_string(k);
        states += std::string(k == 0 ? "" : ", ") + R"({"id": ")" + id + R"(", "name": ")" + id + R"("})";
        if (k > 0) {
            transitions += std::string(k == 1 ? "" : ", ") + R"([")" + "R" + std::to_string(rendering) + "S" +
                           std::to_string(k - 1) + R"(", ")" + id + R"("])";
        }
    }
    return R"({"languages": [{"id": 1033, "name": "English"}], "defaultLanguage": 1033,
  "stateGroups": [{"id": "G", "name": "G", "states": [)" +
           states + R"(]}],
  "protocolServices": [{"id": "DSC", "request": "10"}],
  "variants": [{"id": "Ecu", "name": "Ecu", "classes": [{"id": "C", "name": "C", "instances": [
    {"id": "I", "name": "I", "staticValue": 1, "services": [
      {"id": "Next", "name": "Next", "protocolService": "DSC", "transitions": {"G": [)" +
           transitions + R"(]}}]}]}]}]})";
}

class VSharedTempTest : public VCliTest {};

// Eight lumivar.exe processes, each drawing a description of its own, are
// started together with the same TMP and TEMP: each gives what it gives
// alone, the same image bytes and the same answers. The processes share no
// mutex, only the lock file.
TEST_F(VSharedTempTest, ParallelRenderingsInProcessesGiveTheSerialResults) {
    NTestEnvironment::RequireDot();
    constexpr int kRenderings = 8;
    const VEnvChanges sharedTemp = {{"TMP", Temp().string()}, {"TEMP", Temp().string()}};
    std::vector<std::string> at;
    for (int x = 10; x < 700; x += 40) {
        for (int y = 10; y < 700; y += 40) {
            at.push_back("--at");
            at.push_back(std::to_string(x) + "," + std::to_string(y));
        }
    }
    std::vector<std::string> docs;
    for (int i = 0; i < kRenderings; ++i) {
        docs.push_back(WriteWorkFile("doc" + std::to_string(i) + ".json", ChainDescription(i)));
    }
    const auto args = [&](int i, const std::string& output) {
        std::vector<std::string> a{"render", docs[i], "-o", WorkFile(output)};
        a.insert(a.end(), at.begin(), at.end());
        return a;
    };
    const auto image = [&](const std::string& kind, int i) {
        return NTestEnvironment::ReadFile(WorkFile(kind + std::to_string(i) + ".png"));
    };

    std::vector<VCliResult> serial;
    for (int i = 0; i < kRenderings; ++i) {
        serial.push_back(Run(args(i, "serial" + std::to_string(i) + ".png"), sharedTemp));
        ASSERT_EQ(serial.back().mStatus, 0) << serial.back().mErr;
    }
    std::vector<VCliResult> parallel(kRenderings);
    // A program that cannot be started throws; let out of its thread, that
    // would end the whole test program instead of failing this rendering.
    std::vector<std::string> notStarted(kRenderings);
    {
        VStartGate start(kRenderings);
        std::vector<std::thread> threads;
        for (int i = 0; i < kRenderings; ++i) {
            threads.emplace_back([&, i] {
                start.ArriveAndWait();
                try {
                    parallel[i] = Run(args(i, "parallel" + std::to_string(i) + ".png"), sharedTemp);
                } catch (const std::exception& error) {
                    notStarted[i] = error.what();
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    for (int i = 0; i < kRenderings; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(notStarted[i], "");
        EXPECT_EQ(parallel[i].mStatus, 0) << parallel[i].mErr;
        EXPECT_EQ(HitAnswers(parallel[i].mOut), HitAnswers(serial[i].mOut));
        // Every state of its own is found somewhere, and no other's.
        const std::string own = "\tR" + std::to_string(i) + "S";
        std::size_t found = 0;
        for (const std::string& line : HitAnswers(serial[i].mOut)) {
            EXPECT_TRUE(line.ends_with("\t-") || line.find(own) != std::string::npos) << line;
            found += line.find(own) != std::string::npos ? 1 : 0;
        }
        EXPECT_GT(found, 0u);
        EXPECT_FALSE(image("parallel", i).empty());
        EXPECT_TRUE(image("parallel", i) == image("serial", i));
    }
    EXPECT_EQ(TempEntries(), std::set<std::string>{});  // each process's own directory went with it
}

}  // namespace

#endif  // _WIN32
