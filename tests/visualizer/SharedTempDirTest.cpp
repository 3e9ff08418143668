// The temporary directory as other renderings and other users meet it:
// names planted as links, the files' access, renderings that share it.
#if !defined(_WIN32)
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/WindowStandIn.h"
#include "tests/support/Files.h"
#include "tests/support/RenderEnvironment.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/Text.h"
#include "tests/visualizer/RenderFixture.h"

using NTestEnvironment::ReadFile;
using NTestEnvironment::Wide;

namespace {

struct VChain : VRenderFixture {
    NSampleDocs::VChainDoc chain = NSampleDocs::MakeChainDoc();
    VLumivarImpl lumivar{L"dot", *chain.pVariant, *chain.pSession};
    NTestEnvironment::VScratchDir victims{"victims"};

    bool Render(const std::string& file) {
        return lumivar.Render(WideOutput(file).c_str(), L"png", 96, L"", 0, false, nullptr, nullptr);
    }
    // Renders into `file` while a window message, posted to the foreground
    // window shortly after the rendering began, runs `fromTheMessage` on this
    // thread, as a host's message handler would.
    bool RenderRunningAMessage(const std::string& file, const std::function<void()>& fromTheMessage) {
        const HWND window = NWindowStandIn::CreateWindow([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
            fromTheMessage();
            return 0;
        });
        NWindowStandIn::SetForegroundWindow(window);
        std::thread poster([window] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            NWindowStandIn::PostMessageW(window, WM_USER, 0, 0);
        });
        const bool rendered = Render(file);
        poster.join();
        NWindowStandIn::SetForegroundWindow(nullptr);
        NWindowStandIn::DestroyWindow(window);
        return rendered;
    }
    // A file of the user's elsewhere, and a link to it planted under `name`
    // in the temporary directory.
    std::filesystem::path Plant(const std::string& name) const {
        const std::filesystem::path victim = victims.AddFile(name + ".victim", "precious");
        std::filesystem::create_symlink(victim, environment.TempDir() / name);
        return victim;
    }
};

TEST(PlantedLinks, DotFileLinkIsRefusedAndNothingRuns) {
    for (const char* planted : {"tempDotFile.tmp", "lumivar.lock"}) {
        SCOPED_TRACE(planted);
        VChain fixture;
        const std::filesystem::path victim = fixture.Plant(planted);
        const std::filesystem::path calcVictim = fixture.Plant("tempCalcFile.tmp");
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(fixture.Render("none.png"));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "a command was run";
        EXPECT_EQ(ReadFile(victim), "precious");
        EXPECT_EQ(ReadFile(calcVictim), "precious");
        EXPECT_FALSE(std::filesystem::exists(fixture.Output("none.png")));
    }
}

// The layout output planted as a link: the image is drawn, the layout run is
// left out, and the link's target keeps its contents.
TEST(PlantedLinks, LayoutOutputLinkIsRefused) {
    VChain fixture;
    const std::filesystem::path victim = fixture.Plant("tempCalcFile.tmp");
    EXPECT_TRUE(fixture.Render("chain.png"));
    EXPECT_EQ(ReadFile(victim), "precious");
    EXPECT_TRUE(std::filesystem::exists(fixture.Output("chain.png")));
    EXPECT_TRUE(fixture.lumivar.mNodeGeometry.empty());
    EXPECT_TRUE(std::filesystem::is_symlink(fixture.environment.TempDir() / "tempCalcFile.tmp"));
    EXPECT_FALSE(std::filesystem::exists(fixture.environment.TempDir() / "tempDotFile.tmp"));
}

// A hard link to another file of the user's is not emptied either.
TEST(PlantedLinks, HardLinkIsRefused) {
    VChain fixture;
    const std::filesystem::path victim = fixture.victims.AddFile("hard.victim", "precious");
    std::filesystem::create_hard_link(victim, fixture.environment.TempDir() / "tempDotFile.tmp");
    EXPECT_FALSE(fixture.Render("none.png"));
    EXPECT_EQ(ReadFile(victim), "precious");
}

// A FIFO in place of the DOT file would block the open for writing until
// someone reads it; it is refused without waiting.
TEST(PlantedLinks, FifoIsRefusedWithoutBlocking) {
    VChain fixture;
    ASSERT_EQ(::mkfifo((fixture.environment.TempDir() / "tempDotFile.tmp").c_str(), 0600), 0);
    EXPECT_FALSE(fixture.Render("none.png"));
}

TEST(TemporaryFiles, AreMadePrivateToTheUser) {
    VChain fixture;
    const mode_t previous = ::umask(0);  // what the files get is then theirs alone
    const bool written = fixture.lumivar.WriteDotFile();
    ::umask(previous);
    ASSERT_TRUE(written);
    struct stat info {};
    ASSERT_EQ(::stat((fixture.environment.TempDir() / "tempDotFile.tmp").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// Eight visualizers on eight threads, each with states of its own, render
// into one temporary directory at once: each reads back exactly its own
// states, where a mixed-up rendering would read another's.
TEST(SharedTempDir, RenderingsOfOneProcessTakeTurns) {
    NTestEnvironment::RequireDot();
    NTestEnvironment::VRenderEnvironment environment("threads");
    NTestEnvironment::VScratchDir output("threads-out");
    constexpr int kRenderings = 8;
    std::vector<NSampleDocs::VDoc> docs;
    std::vector<std::set<std::wstring>> names(kRenderings);
    std::vector<Kelmar::VStateGroup*> groups;
    for (int i = 0; i < kRenderings; ++i) {
        docs.push_back(NSampleDocs::MakeEmptyDoc());
        std::vector<std::wstring> states;
        for (int k = 0; k <= i; ++k) {
            states.push_back(L"R" + std::to_wstring(i) + L"S" + std::to_wstring(k));
            names[i].insert(states.back());
        }
        groups.push_back(&docs.back().AddGroup(L"G", states));
    }
    std::vector<std::set<std::wstring>> read(kRenderings);
    std::vector<bool> results(kRenderings, false);
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < kRenderings; ++i) {
            threads.emplace_back([&, i] {
                VLumivarImpl lumivar(L"dot", *docs[i].pVariant, *groups[i]);
                const std::wstring file = Wide((output.Path() / ("r" + std::to_string(i) + ".png")).string());
                results[i] = lumivar.Render(file.c_str(), L"png", 96, L"", 0, false, nullptr, nullptr);
                for (const auto& [name, geometry] : lumivar.mNodeGeometry) {
                    read[i].insert(name);
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    for (int i = 0; i < kRenderings; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(results[i]);
        EXPECT_EQ(read[i], names[i]);
    }
    EXPECT_TRUE(environment.HoldsOnlyTheLockFile());
}

// A host's message handler that renders while a command of another
// rendering on the same thread runs would wait for itself: it is refused.
TEST(SharedTempDir, RenderingFromWithinARenderingIsRefused) {
    NTestEnvironment::RequireDot();
    VChain fixture;
    const std::string slowDot = (fixture.output.Path() / "slow-dot.sh").string();
    NTestEnvironment::WriteFile(slowDot, "#!/bin/sh\nsleep 1\nexec dot \"$@\"\n");
    ::chmod(slowDot.c_str(), 0755);
    fixture.lumivar.mLayoutTool = Wide(slowDot);

    NSampleDocs::VChainDoc other = NSampleDocs::MakeChainDoc();
    VLumivarImpl inner(L"dot", *other.pVariant, *other.pSession);
    int innerResult = -1;
    const std::wstring innerFile = fixture.WideOutput("inner.png");
    EXPECT_TRUE(fixture.RenderRunningAMessage("outer.png", [&] {
        innerResult = inner.Render(innerFile.c_str(), L"png", 96, L"", 0, false, nullptr, nullptr) ? 1 : 0;
    }));
    EXPECT_EQ(innerResult, 0);
    EXPECT_FALSE(std::filesystem::exists(fixture.Output("inner.png")));
    EXPECT_FALSE(fixture.lumivar.mNodeGeometry.empty());

    // Once the first has ended, the second renders.
    EXPECT_TRUE(inner.Render(innerFile.c_str(), L"png", 96, L"", 0, false, nullptr, nullptr));
}

// A layout tool that notes each run's kind and the resolution of the DOT
// file it reads in `log`, then takes a while.
std::wstring NotingTool(const VChain& fixture, const std::filesystem::path& log) {
    const std::string tool = (fixture.output.Path() / "noting-dot.sh").string();
    NTestEnvironment::WriteFile(tool,
                                "#!/bin/sh\nfor a; do input=\"$a\"; done\n"
                                "case \"$*\" in *-Tdot*) kind=layout;; *) kind=image;; esac\n"
                                "echo \"$kind $(sed -n 's/.*dpi=\\([0-9]*\\).*/\\1/p' \"$input\")\" >> '" +
                                    log.string() + "'\nsleep 0.3\nexec dot \"$@\"\n");
    ::chmod(tool.c_str(), 0755);
    return Wide(tool);
}

// Two threads render one object with their own resolutions: the second
// waits for the first, and each rendering's two runs read its own options.
TEST(ObjectGuard, RenderingsOfOneObjectFromTwoThreadsRunOneAfterTheOther) {
    NTestEnvironment::RequireDot();
    VChain fixture;
    const std::filesystem::path log = fixture.output.Path() / "runs.log";
    fixture.lumivar.mLayoutTool = NotingTool(fixture, log);
    const std::wstring first = fixture.WideOutput("first.png");
    const std::wstring second = fixture.WideOutput("second.png");
    bool firstResult = false;
    bool secondResult = false;
    std::thread one(
        [&] { firstResult = fixture.lumivar.Render(first.c_str(), L"png", 72, L"", 0, false, nullptr, nullptr); });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    std::thread two(
        [&] { secondResult = fixture.lumivar.Render(second.c_str(), L"png", 144, L"", 0, false, nullptr, nullptr); });
    one.join();
    two.join();
    EXPECT_TRUE(firstResult);
    EXPECT_TRUE(secondResult);
    EXPECT_EQ(ReadFile(log), "image 72\nlayout 72\nimage 144\nlayout 144\n");
    EXPECT_EQ(fixture.lumivar.mDpi, 144);
}

// A host's message handler that renders the same object again while its
// rendering runs is refused before it stores anything: the rendering goes
// on with its own options.
TEST(ObjectGuard, RenderingTheSameObjectFromWithinItsRenderingIsRefused) {
    NTestEnvironment::RequireDot();
    VChain fixture;
    const std::filesystem::path log = fixture.output.Path() / "runs.log";
    fixture.lumivar.mLayoutTool = NotingTool(fixture, log);
    int innerResult = -1;
    const std::wstring innerFile = fixture.WideOutput("inner.png");
    EXPECT_TRUE(fixture.RenderRunningAMessage("outer.png", [&] {
        innerResult = fixture.lumivar.Render(innerFile.c_str(), L"svg", 300, L"Serif", NSampleDocs::kGerman, true,
                                             nullptr, nullptr)
                          ? 1
                          : 0;
    }));
    EXPECT_EQ(innerResult, 0);
    EXPECT_EQ(ReadFile(log), "image 96\nlayout 96\n");
    EXPECT_EQ(fixture.lumivar.mDpi, 96);
    EXPECT_EQ(fixture.lumivar.mLanguageId, NSampleDocs::kEnglish);
    EXPECT_FALSE(fixture.lumivar.mQualifiedLabels);
    EXPECT_TRUE(fixture.lumivar.mFontName.empty());
    EXPECT_NE(fixture.lumivar.GetStateAt(153, 29), nullptr);
}

// A user-interface thread that renders while a worker renders, on the same
// visualizer or on another: it waits for the guard or the turn handling its
// window's messages, and the worker leaves that thread's foreground window
// alone (disabling it would send that thread a message and wait for it).
TEST(ObjectGuard, AWindowThreadWaitingBehindAWorkerKeepsDispatching) {
    NTestEnvironment::RequireDot();
    for (const bool sameObject : {true, false}) {
        SCOPED_TRACE(sameObject ? "same visualizer" : "another visualizer");
        VChain fixture;
        const std::string slowDot = (fixture.output.Path() / "slow-dot.sh").string();
        NTestEnvironment::WriteFile(slowDot, "#!/bin/sh\nsleep 0.4\nexec dot \"$@\"\n");
        ::chmod(slowDot.c_str(), 0755);
        fixture.lumivar.mLayoutTool = Wide(slowDot);
        NSampleDocs::VChainDoc other = NSampleDocs::MakeChainDoc();
        VLumivarImpl second(L"dot", *other.pVariant, *other.pSession);
        VLumivarImpl& mine = sameObject ? fixture.lumivar : second;

        std::atomic<bool> workerDone{false};
        std::atomic<int> handledDuringWorker{0};
        std::atomic<int> handledDisabled{0};
        const HWND window = NWindowStandIn::CreateWindow([&](HWND self, UINT, WPARAM, LPARAM) -> LRESULT {
            handledDuringWorker += workerDone ? 0 : 1;
            handledDisabled += IsWindowEnabled(self) == FALSE ? 1 : 0;
            return 0;
        });
        NWindowStandIn::SetForegroundWindow(window);
        const std::wstring workerFile = fixture.WideOutput("worker.png");
        bool workerResult = false;
        std::thread worker([&] {
            workerResult = fixture.lumivar.Render(workerFile.c_str(), L"png", 96, L"", 0, false, nullptr, nullptr);
            workerDone = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::thread poster([window] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            NWindowStandIn::PostMessageW(window, WM_USER, 0, 0);
        });
        const std::wstring myFile = fixture.WideOutput("mine.png");
        const bool mineResult = mine.Render(myFile.c_str(), L"png", 96, L"", 0, false, nullptr, nullptr);
        poster.join();
        worker.join();
        NWindowStandIn::SetForegroundWindow(nullptr);
        NWindowStandIn::DestroyWindow(window);
        EXPECT_TRUE(workerResult);
        EXPECT_TRUE(mineResult);
        EXPECT_EQ(handledDuringWorker, 1) << "the message waited for the end of the worker's rendering";
        EXPECT_EQ(handledDisabled, 0) << "the worker disabled the window of another thread";
    }
}

// What a refused Render must leave as it was: the stored options and the
// answers of the hit test over the whole image, pixel row by row.
struct VObjectState {
    int dpi;
    unsigned int language;
    bool qualified;
    std::wstring font;
    std::wstring nodes;
    std::size_t colours;
    std::vector<const Kelmar::VState*> answers;
    std::size_t hits;

    explicit VObjectState(VLumivarImpl& lumivar)
        : dpi(lumivar.mDpi),
          language(lumivar.mLanguageId),
          qualified(lumivar.mQualifiedLabels),
          font(lumivar.mFontName),
          nodes(lumivar.mNodes),
          colours(lumivar.mServiceColors.size()),
          hits(0) {
        for (int y = 0; y < 120; y += 4) {
            for (int x = 0; x < 400; x += 4) {
                answers.push_back(lumivar.GetStateAt(x, y));
                hits += answers.back() != nullptr ? 1 : 0;
            }
        }
    }
    bool operator==(const VObjectState&) const = default;
};

// A rendering refused its turn, here because no lock file can be made in a
// temporary directory that does not exist, stores nothing: neither the
// options nor the statements of a walk.
TEST(ObjectGuard, ARenderingRefusedItsTurnChangesNothing) {
    NTestEnvironment::RequireDot();
    VChain fixture;
    ASSERT_TRUE(fixture.Render("first.png"));
    const VObjectState before(fixture.lumivar);
    ASSERT_GT(before.hits, 0u);
    const std::wstring tempDir = fixture.lumivar.mTempDir;
    fixture.lumivar.mTempDir = (fixture.output.Path() / "missing" / "").wstring();
    fixture.lumivar.SetServiceColoring(true);
    EXPECT_FALSE(fixture.lumivar.Render(fixture.WideOutput("none.png").c_str(), L"svg", 192, L"Serif",
                                        NSampleDocs::kGerman, true, nullptr, nullptr));
    EXPECT_FALSE(std::filesystem::exists(fixture.Output("none.png")));
    fixture.lumivar.mTempDir = tempDir;
    EXPECT_TRUE(VObjectState(fixture.lumivar) == before);
}

// Two visualizers on one thread: while the first renders, a message handler
// renders the second, which is refused (the thread is rendering already)
// and must stay as its last rendering left it.
TEST(ObjectGuard, ARefusalFromAnotherObjectsRenderingChangesNothing) {
    NTestEnvironment::RequireDot();
    VChain fixture;
    NSampleDocs::VChainDoc other = NSampleDocs::MakeChainDoc();
    VLumivarImpl second(L"dot", *other.pVariant, *other.pSession);
    const std::wstring secondFile = fixture.WideOutput("second.png");
    ASSERT_TRUE(second.Render(secondFile.c_str(), L"png", 96, L"", 0, false, nullptr, nullptr));
    const VObjectState before(second);
    ASSERT_GT(before.hits, 0u);

    const std::string slowDot = (fixture.output.Path() / "slow-dot.sh").string();
    NTestEnvironment::WriteFile(slowDot, "#!/bin/sh\nsleep 0.5\nexec dot \"$@\"\n");
    ::chmod(slowDot.c_str(), 0755);
    fixture.lumivar.mLayoutTool = Wide(slowDot);
    int innerResult = -1;
    EXPECT_TRUE(fixture.RenderRunningAMessage("first.png", [&] {
        innerResult = second.Render(secondFile.c_str(), L"png", 192, L"", 0, false, nullptr, nullptr) ? 1 : 0;
    }));
    EXPECT_EQ(innerResult, 0);
    EXPECT_TRUE(VObjectState(second) == before);
}

}  // namespace

#else  // _WIN32

// The Windows side: names planted in the temporary directory as a second
// name of a file of the user's, or as a symbolic link. The Linux cases plant
// FIFOs, set the umask and post to a window of the test's own.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/Files.h"
#include "tests/support/ScratchDir.h"
#include "tests/visualizer/RenderFixture.h"

using NTestEnvironment::ReadFile;

namespace {

struct VChain : VRenderFixture {
    NSampleDocs::VChainDoc chain = NSampleDocs::MakeChainDoc();
    VLumivarImpl lumivar{L"dot", *chain.pVariant, *chain.pSession};
    NTestEnvironment::VScratchDir victims{"victims"};

    // A file of the user's elsewhere, which a link planted under `name` in
    // the temporary directory would reach.
    std::filesystem::path Victim(const std::string& name) const {
        return victims.AddFile(name + ".victim", "precious");
    }
    std::filesystem::path Planted(const std::string& name) const { return environment.TempDir() / name; }
};

// A link under the DOT file's name leaves the rendering undone before any
// command runs; one under the layout output's name leaves the layout run out,
// so the image is drawn and no position read back. Neither writes through.
struct VPlantCase {
    const char* name;
    bool drawn;
};
const VPlantCase kPlantCases[] = {{"tempDotFile.tmp", false}, {"tempCalcFile.tmp", true}};

void ExpectRefused(VChain& fixture, const VPlantCase& c, const std::filesystem::path& victim) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(fixture.lumivar.Render(fixture.WideOutput("chain.png").c_str(), L"png", 96, L"", 0, false, nullptr,
                                     nullptr),
              c.drawn);
    const std::string commands = ::testing::internal::GetCapturedStdout();
    if (!c.drawn) {
        EXPECT_EQ(commands, "") << "a command was run";
    }
    EXPECT_EQ(ReadFile(victim), "precious");
    EXPECT_EQ(std::filesystem::exists(fixture.Output("chain.png")), c.drawn);
    EXPECT_TRUE(fixture.lumivar.mNodeGeometry.empty());
}

TEST(PlantedLinks, HardLinkIsRefused) {
    for (const VPlantCase& c : kPlantCases) {
        SCOPED_TRACE(c.name);
        VChain fixture;
        const std::filesystem::path victim = fixture.Victim(c.name);
        ASSERT_TRUE(CreateHardLinkW(fixture.Planted(c.name).c_str(), victim.c_str(), nullptr));
        ExpectRefused(fixture, c, victim);
    }
}

// A symbolic link is a reparse point: opened itself, not followed, and
// refused. Wine 8 makes none (its CreateSymbolicLinkW succeeds and makes
// nothing, FSCTL_SET_REPARSE_POINT is not supported, and it shows a Unix
// symbolic link as the file it points to), and Windows makes one only with
// developer mode or the privilege to.
TEST(PlantedLinks, SymbolicLinkIsRefused) {
    for (const VPlantCase& c : kPlantCases) {
        SCOPED_TRACE(c.name);
        VChain fixture;
        const std::filesystem::path victim = fixture.Victim(c.name);
        const std::filesystem::path link = fixture.Planted(c.name);
        CreateSymbolicLinkW(link.c_str(), victim.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
        const DWORD attributes = GetFileAttributesW(link.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            GTEST_SKIP() << "the system made no symbolic link here";
        }
        ExpectRefused(fixture, c, victim);
    }
}

}  // namespace

#endif  // _WIN32
