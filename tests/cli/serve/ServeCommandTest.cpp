// lumivar serve as a user runs it: the URL first, the page and API behind it,
// a clean end on SIGINT and SIGTERM, and refusals of bad command lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/support/Files.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/RenderEnvironment.h"
#include "tests/support/ScratchDir.h"

// Starts the built lumivar program as a separate process and checks it from outside, by its
// output, exit status, HTTP answers and temporary directory. VServeProcess owns the process; a
// test reads the URL with FirstLine(), takes the port from it with PortOf(), sends requests, then
// calls Signal() and Wait() in that order. The port is unknown until the URL is out, and Wait()
// gives up the process id. Small shell scripts take the place of the layout tool or the browser
// where a test needs them slow, hung or observable.
extern char** environ;

namespace {

// Where the server's standard output and error go.
enum class VOutput {
    Files,           // files in the scratch directory
    UndrainedPipes,  // pipes nobody reads after the first line of output
};

// `lumivar serve ARGS` in the background, TMPDIR pointing at a scratch
// directory.
class VServeProcess {
public:
    // `pathFirst`, when given, is put in front of PATH.
    explicit VServeProcess(const std::vector<std::string>& arguments, const std::string& pathFirst = "",
                           VOutput output = VOutput::Files) {
        // Made before the start, since TMPDIR has to name a directory that exists when the server
        // looks for it.
        std::filesystem::create_directory(Temp());
        std::vector<std::string> environment;
        for (char** p = environ; *p != nullptr; ++p) {
            const std::string entry = *p;
            // TMPDIR and PATH are left out because they are added again below; a second entry of
            // the same name would leave it open which one the program sees. ComSpec is dropped and
            // not set again.
            if (entry.rfind("TMPDIR=", 0) != 0 && entry.rfind("ComSpec=", 0) != 0 && entry.rfind("PATH=", 0) != 0) {
                environment.push_back(entry);
            }
        }
        environment.push_back("TMPDIR=" + Temp().string());
        const char* pPath = std::getenv("PATH");
        // With pathFirst "/x" and PATH "/usr/bin" this gives "PATH=/x:/usr/bin", so a program in
        // /x hides one of the same name further on. An unset PATH counts as empty.
        environment.push_back("PATH=" + (pathFirst.empty() ? "" : pathFirst + ":") + (pPath != nullptr ? pPath : ""));
        std::vector<std::string> argv{LUMIVAR_CLI, "serve"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());

        std::vector<char*> pArgv;
        // The pointers lead into the strings of argv, so argv must not change from here until
        // posix_spawn has returned. The same holds for environment and pEnv.
        for (std::string& a : argv) {
            pArgv.push_back(a.data());
        }
        // posix_spawn takes no count: the null pointer marks the end of the list, here and in
        // pEnv.
        pArgv.push_back(nullptr);
        std::vector<char*> pEnv;
        for (std::string& e : environment) {
            pEnv.push_back(e.data());
        }
        pEnv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int outPipe[2] = {-1, -1};
        int errPipe[2] = {-1, -1};
        if (output == VOutput::UndrainedPipes) {
            // Close-on-exec keeps the four pipe descriptors themselves out of the server. The
            // copies that adddup2 makes as 1 and 2 do not carry the flag and stay open there. Were
            // a read end inherited, the server would hold a reader of its own output.
            if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
                throw std::runtime_error("cannot make pipes");
            }
            posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
            posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        } else {
            // The files are opened in the child, in place of its descriptors 1 and 2, and emptied
            // if they exist.
            posix_spawn_file_actions_addopen(&actions, 1, OutFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            posix_spawn_file_actions_addopen(&actions, 2, ErrFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        // The return value is the error number itself; errno is not used. It is kept in a variable
        // because the actions are destroyed before it is looked at.
        const int error = posix_spawn(&mPid, argv[0].c_str(), &actions, nullptr, pArgv.data(), pEnv.data());
        posix_spawn_file_actions_destroy(&actions);
        // The test gives up its copies of the write ends. While it held them, a read in
        // FirstLine() would not see the end of the stream, even after the server had gone.
        if (output == VOutput::UndrainedPipes) {
            ::close(outPipe[1]);
            ::close(errPipe[1]);
            mOutPipe = outPipe[0];
            mErrPipe = errPipe[0];
        }
        if (error != 0) {
            throw std::runtime_error("cannot start lumivar");
        }
    }

    // Ends a server that the test left running, for example after a failed ASSERT. SIGKILL cannot
    // be caught, so the blocking waitpid does not depend on the server's cooperation. mScratch is
    // destroyed after this body, when the process is already reaped.
    ~VServeProcess() {
        if (mPid > 0) {
            ::kill(mPid, SIGKILL);
            int status = 0;
            ::waitpid(mPid, &status, 0);
        }
        // Both are -1 with VOutput::Files, and then there is nothing to close.
        for (const int fd : {mOutPipe, mErrPipe}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    // A copy would kill the same process and close the same descriptors a second time.
    VServeProcess(const VServeProcess&) = delete;
    VServeProcess& operator=(const VServeProcess&) = delete;

    // The first line of standard output, once it is there; empty when the
    // program ends or nothing comes within the time.
    std::string FirstLine() const {
        if (mOutPipe >= 0) {
            // Read byte by byte, so that nothing after the line is taken.
            std::string line;
            char c = 0;
            // The newline is taken from the pipe but not put in the line. A read that does not
            // give exactly one byte, at the end of the stream or on an error, ends the loop too.
            while (::read(mOutPipe, &c, 1) == 1 && c != '\n') {
                line += c;
            }
            return line;
        }
        // 2000 rounds of 10 ms, so about 20 s at the least before giving up; starting under
        // sanitizers or load may be slow.
        for (int waited = 0; waited < 2000; ++waited) {
            const std::string out = NTestEnvironment::ReadFile(OutFile());
            const std::size_t end = out.find('\n');
            if (end != std::string::npos) {
                return out.substr(0, end);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "";
    }

    // The exit status, or 128 plus the signal; -1 when it does not end in time.
    int Wait() {
        // Polls for about 20 s. With WNOHANG waitpid gives 0 while the server still runs, so a
        // server that hangs fails the test instead of blocking it.
        for (int waited = 0; waited < 2000; ++waited) {
            int status = 0;
            if (::waitpid(mPid, &status, WNOHANG) == mPid) {
                // The child is reaped and its number may be given to another process, so the
                // destructor must not signal it any more.
                mPid = 0;
                // An exit with status 2 gives 2; an end by SIGINT, which is signal 2, gives 130.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // mPid is kept here, so the destructor still kills and reaps the server.
        return -1;
    }

    // To be called before a Wait() that succeeded: mPid is 0 afterwards, and kill with 0 signals
    // the caller's own process group.
    void Signal(int signal) const { ::kill(mPid, signal); }
    // Reads the file that VOutput::Files sets up. After Wait() the text is complete; before, it is
    // what has been written so far.
    std::string Err() const { return NTestEnvironment::ReadFile(ErrFile()); }
    std::string Out() const { return NTestEnvironment::ReadFile(OutFile()); }
    // A directory below the scratch directory, so that out.txt and err.txt lie beside it and not
    // in it. The tests rely on this when they expect it to be empty at the end.
    std::filesystem::path Temp() const { return mScratch.Path() / "tmp"; }

private:
    std::filesystem::path OutFile() const { return mScratch.Path() / "out.txt"; }
    std::filesystem::path ErrFile() const { return mScratch.Path() / "err.txt"; }

    NTestEnvironment::VScratchDir mScratch{"serve-run-"};
    // 0 means that there is no child to kill or reap.
    pid_t mPid = 0;
    int mOutPipe = -1;
    int mErrPipe = -1;
};

std::string Example(const std::string& name) {
    return (std::filesystem::path(LUMIVAR_SOURCE_DIR) / "examples" / name).string();
}

int PortOf(const std::string& url) {
    std::smatch match;
    return std::regex_match(url, match, std::regex(R"(http://127\.0\.0\.1:(\d+)/)")) ? std::stoi(match[1]) : 0;
}

std::vector<std::string> Entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order; sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// Whether the DOT file of a rendering appears in the server's own directory,
// the one entry of `temp`, within 5 s.
bool WaitForTheDotFile(const std::filesystem::path& temp) {
    for (int waited = 0; waited < 1000; ++waited) {
        const std::vector<std::string> entries = Entries(temp);
        // The name of the server's directory is not known to the test, so it is taken from the
        // listing. No entry yet, or more than one, counts as not ready and is tried again.
        if (entries.size() == 1 && std::filesystem::exists(temp / entries[0] / "tempDotFile.tmp")) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The parameter is the signal that ends the server.
class ServeSignal : public ::testing::TestWithParam<int> {};

TEST_P(ServeSignal, PrintsTheUrlFirstServesAndEndsCleanly) {
    NTestEnvironment::RequireDot();
    // Port 0 lets the system choose a free port, so tests running side by side do not collide; the
    // real one is read from the URL.
    VServeProcess serve({Example("engine-controller.json"), "--port", "0"});
    const std::string url = serve.FirstLine();
    const int port = PortOf(url);
    ASSERT_GT(port, 0) << "first line: '" << url << "', standard error: " << serve.Err();

    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(60);
    const httplib::Result page = client.Get("/");
    // An ASSERT, because a Result without a response must not be dereferenced below.
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    const httplib::Result image = client.Get("/api/image?variant=EngineDiesel&group=Session");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->status, 200) << image->body;
    // Shows that there is something to clean up; without it the check for an empty directory after
    // the end would also hold for a server that never wrote there.
    EXPECT_FALSE(std::filesystem::is_empty(serve.Temp()));

    serve.Signal(GetParam());
    // 0 means that the server handled the signal and returned. Ended by the signal itself it would
    // give 130 for SIGINT or 143 for SIGTERM.
    EXPECT_EQ(serve.Wait(), 0) << serve.Err();
    // The server's own directory went with it.
    EXPECT_EQ(Entries(serve.Temp()), std::vector<std::string>{});
    EXPECT_FALSE(client.Get("/"));
}

TEST(ServeCommand, ASignalDuringARenderingEndsTheServerOnceItIsAnswered) {
    NTestEnvironment::RequireDot();
    const NTestEnvironment::VScratchDir bin("serve-bin-");
    // The script waits a second and then becomes the real dot with the same arguments: the image
    // is right, and there is a second in which to send the signal.
    const std::filesystem::path slow = bin.AddFile("slow-dot", "#!/bin/sh\nsleep 1\nexec dot \"$@\"\n");
    std::filesystem::permissions(slow, std::filesystem::perms::owner_all);
    VServeProcess serve({Example("body-controller.json"), "--port", "0", "--layout-tool", slow.string()});
    const int port = PortOf(serve.FirstLine());
    ASSERT_GT(port, 0) << serve.Err();

    int status = 0;
    // Get() blocks until the image is there, so it runs on a thread of its own while this one
    // sends the signal. The thread writes status, which is read after join().
    std::thread request([&] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(60);
        const httplib::Result image = client.Get("/api/image?variant=BodyCtrl&group=Session");
        status = image ? image->status : -1;
    });
    // The DOT file is there while the layout tool runs.
    EXPECT_TRUE(WaitForTheDotFile(serve.Temp()));
    // Between the start of the thread and join() stand EXPECT checks: a failing ASSERT would
    // return and destroy a joinable thread, which ends the whole test program.
    serve.Signal(SIGTERM);
    request.join();
    EXPECT_EQ(status, 200);
    EXPECT_EQ(serve.Wait(), 0) << serve.Err();
    EXPECT_EQ(Entries(serve.Temp()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, ServeSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP), [](const auto& info) {
    // The name ends the test's name, as in
    // Signals/ServeSignal.PrintsTheUrlFirstServesAndEndsCleanly/Interrupt.
    return std::string(info.param == SIGINT ? "Interrupt" : info.param == SIGTERM ? "Terminate" : "Hangup");
});

TEST(ServeCommand, ASecondSignalEndsTheServerAtOnce) {
    NTestEnvironment::RequireDot();
    const NTestEnvironment::VScratchDir bin("serve-bin-");
    // A minute of sleep is longer than the 20 s of Wait(), so a server that waited for this tool
    // after the second signal would fail the test with -1.
    const std::filesystem::path hung = bin.AddFile("hung-dot", "#!/bin/sh\nsleep 60\nexec dot \"$@\"\n");
    std::filesystem::permissions(hung, std::filesystem::perms::owner_all);
    VServeProcess serve(
        {Example("body-controller.json"), "--port", "0", "--timeout", "0", "--layout-tool", hung.string()});
    const int port = PortOf(serve.FirstLine());
    ASSERT_GT(port, 0) << serve.Err();
    // The answer is ignored: the server ends while this request is open, and the broken connection
    // lets Get() return.
    std::thread request([port] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(90);
        client.Get("/api/image?variant=BodyCtrl&group=Session");
    });
    EXPECT_TRUE(WaitForTheDotFile(serve.Temp()));
    serve.Signal(SIGTERM);
    // The first waits for the hung rendering; the second does not.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A different signal from the first, so that the status tells which of them ended the server:
    // 130 for this SIGINT, 143 for the SIGTERM before.
    serve.Signal(SIGINT);
    EXPECT_EQ(serve.Wait(), 128 + SIGINT) << serve.Err();
    request.join();
    // Here the status is that of a death by signal, yet the directory has to be gone just as after
    // a normal end.
    EXPECT_EQ(Entries(serve.Temp()), std::vector<std::string>{}) << "the server's own directory is left";
}

TEST(ServeCommand, APortInUseIsReported) {
    VServeProcess first({Example("body-controller.json"), "--port", "0"});
    const int port = PortOf(first.FirstLine());
    ASSERT_GT(port, 0);
    // The first server still listens on this port, so the second cannot bind it and has to end by
    // itself, without a signal. Its status 1 differs from the 2 of a bad command line.
    VServeProcess second({Example("body-controller.json"), "--port", std::to_string(port)});
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_NE(second.Err().find("cannot listen on 127.0.0.1 port " + std::to_string(port)), std::string::npos)
        << second.Err();
    // The failed start of the second has not disturbed the first, which still ends normally.
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(), 0);
}

TEST(ServeCommand, OpenStartsTheDesktopBrowserOnTheUrl) {
    const NTestEnvironment::VScratchDir bin("serve-bin-");
    const std::filesystem::path opened = bin.Path() / "opened.txt";
    const std::filesystem::path opener =
        bin.AddFile("xdg-open", "#!/bin/sh\necho \"$@\" > " + opened.string() + ".new && mv " + opened.string() +
                                    ".new " + opened.string() + "\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    // The script's directory goes in front of PATH, so the server finds this xdg-open before one
    // of the system.
    VServeProcess serve({Example("body-controller.json"), "--port", "0", "--open"}, bin.Path().string());
    const std::string url = serve.FirstLine();
    ASSERT_GT(PortOf(url), 0) << serve.Err();
    for (int waited = 0; waited < 1000 && !std::filesystem::exists(opened); ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The newline comes from echo. Any further argument given to the opener would show here as
    // well.
    EXPECT_EQ(NTestEnvironment::ReadFile(opened), url + "\n");
    serve.Signal(SIGTERM);
    EXPECT_EQ(serve.Wait(), 0);
}

TEST(ServeCommand, ARenderingThatRunsOutOfTimeIsAServerError) {
    NTestEnvironment::RequireDot();
    const NTestEnvironment::VScratchDir bin("serve-bin-");
    const std::filesystem::path slow = bin.AddFile("slow-dot", "#!/bin/sh\nsleep 30\nexec dot \"$@\"\n");
    std::filesystem::permissions(slow, std::filesystem::perms::owner_all);
    // The limit of 1 s runs out long before the tool's 30 s are over, so the rendering can end
    // early in no other way than by being stopped.
    VServeProcess serve(
        {Example("body-controller.json"), "--port", "0", "--timeout", "1", "--layout-tool", slow.string()});
    const int port = PortOf(serve.FirstLine());
    ASSERT_GT(port, 0) << serve.Err();
    httplib::Client client("127.0.0.1", port);
    // Far longer than the limit, far shorter than the tool's sleep.
    client.set_read_timeout(20);
    const httplib::Result image = client.Get("/api/image?variant=BodyCtrl&group=Session");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->status, 500);
    EXPECT_NE(image->body.find("a command of the rendering failed"), std::string::npos) << image->body;
    // The failed rendering costs one answer, not the server: another request on the same client is
    // still served.
    const httplib::Result description = client.Get("/api/description");
    ASSERT_TRUE(description);
    EXPECT_EQ(description->status, 200);
    serve.Signal(SIGTERM);
    EXPECT_EQ(serve.Wait(), 0);
}

struct VUsageCase {
    const char* mTitle;
    // An argument that is exactly "{body}" is replaced by the path of the body controller example.
    std::vector<std::string> mArguments;
    // Text that standard error must contain, such as the option at fault.
    const char* mMessagePart;
};

// GoogleTest finds this by its name and uses it to show the parameter; otherwise it would print
// the bytes of the struct.
void PrintTo(const VUsageCase& c, std::ostream* pOut) {
    *pOut << c.mTitle;
}

class ServeUsage : public ::testing::TestWithParam<VUsageCase> {};

TEST_P(ServeUsage, IsRefusedWithStatusTwo) {
    std::vector<std::string> argv{LUMIVAR_CLI, "serve"};
    for (const std::string& argument : GetParam().mArguments) {
        argv.push_back(argument == "{body}" ? Example("body-controller.json") : argument);
    }
    const NTestEnvironment::VRunResult result = NTestEnvironment::Run(argv);
    EXPECT_EQ(result.mStatus, 2) << result.mErr;
    // No URL was printed, so the command line was refused before the server announced itself.
    EXPECT_EQ(result.mOut, "");
    EXPECT_NE(result.mErr.find(GetParam().mMessagePart), std::string::npos) << result.mErr;
}

// 65536 is one more than the highest port number. A file that cannot be found counts as a usage
// error too. --colors is refused on the command line, although colors is a parameter of
// /api/image.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServeUsage,
    ::testing::Values(VUsageCase{"NoFile", {}, "FILE"},
                      VUsageCase{"MissingFile", {"/nonexistent/doc.json"}, "/nonexistent/doc.json"},
                      VUsageCase{"PortTooLarge", {"{body}", "--port", "65536"}, "--port"},
                      VUsageCase{"PortNotANumber", {"{body}", "--port", "http"}, "--port"},
                      VUsageCase{"DpiZero", {"{body}", "--dpi", "0"}, "--dpi"},
                      VUsageCase{"TimeoutTooLarge", {"{body}", "--timeout", "1000001"}, "--timeout"},
                      VUsageCase{"TimeoutNegative", {"{body}", "--timeout", "-1"}, "--timeout"},
                      VUsageCase{"EmptyBind", {"{body}", "--bind", ""}, "--bind"},
                      VUsageCase{"RenderOption", {"{body}", "--colors"}, "--colors"}),
    [](const auto& info) { return std::string(info.param.mTitle); });

// A layout tool whose path is long, so that the command lines each rendering
// echoes fill a pipe after a few renderings.
std::filesystem::path LongNamedTool(const std::filesystem::path& dir) {
    std::filesystem::path tool = dir;
    // Eight directory names of 240 characters and their slashes add 8 * 241 = 1928 characters. One
    // name stays below the usual limit of 255, and the path below that of 4096. A Linux pipe holds
    // 64 KiB by default, which about 34 mentions of such a path fill.
    for (int level = 0; level < 8; ++level) {
        tool /= std::string(240, static_cast<char>('a' + level));
    }
    std::filesystem::create_directories(tool);
    tool /= "dot.sh";
    NTestEnvironment::WriteFile(tool, "#!/bin/sh\nexec dot \"$@\"\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    return tool;
}

// Forty configurations of the body controller, each its own rendering.
std::vector<std::string> ManyImages() {
    std::vector<std::string> targets;
    for (const std::string group : {"Session", "SecurityAccess"}) {
        for (const std::string language : {"1033", "1031"}) {
            for (const std::string options :
                 {"", "&qualified=1", "&colors=1", "&qualified=1&colors=1",
                  "&highlight=SessionControl.ExtendedSession.Start", "&highlight=SessionControl.DefaultSession.Start",
                  "&highlight=SessionControl.ExtendedSession.Start&colors=1",
                  "&highlight=SessionControl.DefaultSession.Start&qualified=1",
                  "&highlight=SessionControl.ProgrammingSession.Start",
                  "&highlight=SessionControl.ProgrammingSession.Start&colors=1"}) {
                // 2 groups, 2 languages and 10 sets of options make the 40. The first two targets
                // end in "group=Session&language=1033" and
                // "group=Session&language=1033&qualified=1". No two are equal, so an earlier
                // answer cannot be used again.
                targets.push_back("/api/image?variant=BodyCtrl&group=" + group + "&language=" + language + options);
            }
        }
    }
    return targets;
}

// The parameter tells whether --verbose is given.
class ServeOutput : public ::testing::TestWithParam<bool> {};

// Nobody reads the server's standard output or error after the URL line:
// every rendering is still answered, also with --verbose, and a signal ends
// the server.
TEST_P(ServeOutput, AnUndrainedStandardOutputStopsNothing) {
    NTestEnvironment::RequireDot();
    const NTestEnvironment::VScratchDir bin("serve-bin-");
    std::vector<std::string> arguments{Example("body-controller.json"), "--port", "0", "--layout-tool",
                                       LongNamedTool(bin.Path()).string()};
    if (GetParam()) {
        arguments.push_back("--verbose");
    }
    VServeProcess serve(arguments, "", VOutput::UndrainedPipes);
    const int port = PortOf(serve.FirstLine());
    // Standard error is not added to the message as elsewhere: it goes to a pipe here, not to the
    // file that Err() reads.
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    // A server blocked on a full pipe would not answer, and this turns the silence into a failed
    // request after 20 s.
    client.set_read_timeout(20);
    for (const std::string& target : ManyImages()) {
        const httplib::Result image = client.Get(target);
        // ASSERT ends the test at the first failure; going on could cost 20 s for each remaining
        // target.
        ASSERT_TRUE(image) << target << ": " << httplib::to_string(image.error());
        ASSERT_EQ(image->status, 200) << target << ": " << image->body;
    }
    serve.Signal(SIGTERM);
    EXPECT_EQ(serve.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Verbosity, ServeOutput, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Verbose" : "Quiet"); });

// The command lines go to standard error with --verbose, and nowhere a
// reader sees without it; standard output holds only the URL.
TEST(ServeCommand, VerboseShowsEachRenderingsCommandLinesOnStandardError) {
    NTestEnvironment::RequireDot();
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose);
        std::vector<std::string> arguments{Example("body-controller.json"), "--port", "0"};
        if (verbose) {
            arguments.push_back("--verbose");
        }
        VServeProcess serve(arguments);
        const std::string url = serve.FirstLine();
        httplib::Client client("127.0.0.1", PortOf(url));
        client.set_read_timeout(60);
        const httplib::Result image = client.Get("/api/image?variant=BodyCtrl&group=Session");
        ASSERT_TRUE(image);
        EXPECT_EQ(image->status, 200);
        serve.Signal(SIGTERM);
        EXPECT_EQ(serve.Wait(), 0);
        // Compared whole, so anything printed after the URL fails. The file is read after Wait(),
        // when nothing more can be added.
        EXPECT_EQ(serve.Out(), url + "\n");
        std::vector<std::string> lines;
        std::istringstream err(serve.Err());
        for (std::string line; std::getline(err, line);) {
            lines.push_back(line);
        }
        // Counts lines by how they begin, so warnings or other messages on standard error do not
        // disturb the number.
        const auto commands = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("dot -Tpng -o\"", 0) == 0 || line.rfind("dot -q -Tdot -o\"", 0) == 0 ||
                   line.rfind("del \"", 0) == 0;
        });
        // One rendering echoes four such lines: the dot runs and the del lines that go with them.
        EXPECT_EQ(commands, verbose ? 4 : 0) << serve.Err();
    }
}

// Showing a chart as the page does (its layout, its SVG, then hits) is one
// rendering: the layout tool runs twice, once for the image and once for the
// layout it reads back.
TEST(ServeCommand, ShowingAChartRunsTheLayoutToolTwice) {
    NTestEnvironment::RequireDot();
    // --verbose is what makes the runs countable: each echoed line that begins with "dot " is
    // taken as one run.
    VServeProcess serve({Example("body-controller.json"), "--port", "0", "--verbose"});
    const std::string url = serve.FirstLine();
    httplib::Client client("127.0.0.1", PortOf(url));
    client.set_read_timeout(60);
    const std::string query = "?variant=BodyCtrl&group=Session&colors=1";
    // The query is the same in the four requests; format, x and y are merely added. If one of
    // these caused a new rendering, more than two runs would be counted.
    for (const std::string& target : {"/api/layout" + query, "/api/image" + query + "&format=svg",
                                      "/api/at" + query + "&x=10&y=10", "/api/layout" + query}) {
        const httplib::Result answer = client.Get(target);
        ASSERT_TRUE(answer) << target;
        EXPECT_EQ(answer->status, 200) << target << answer->body;
    }
    serve.Signal(SIGTERM);
    EXPECT_EQ(serve.Wait(), 0);
    std::istringstream err(serve.Err());
    int runs = 0;
    for (std::string line; std::getline(err, line);) {
        runs += line.rfind("dot ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(runs, 2) << serve.Err();
}

}  // namespace
