// A rendering that waits for its turn while another holds the lock file of
// the temporary directory (another process, as far as the lock tells): the
// wait keeps the thread's messages flowing and ends at the command time
// limit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "platform/PrivateFiles.h"
#include "platform/Win32.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RenderEnvironment.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestWindows.h"
#include "tests/support/Text.h"
#include "tests/visualizer/RenderFixture.h"

using NTestEnvironment::VLogCapture;
using NTestEnvironment::VScopedEnv;
using NTestEnvironment::Wide;
using namespace std::chrono_literals;

namespace {

struct VHeldTurn : VRenderFixture {
    NSampleDocs::VChainDoc chain = NSampleDocs::MakeChainDoc();
    VLumivarImpl lumivar{L"dot", *chain.pVariant, *chain.pSession};
    std::wstring lockFile = lumivar.mTempDir + kTempLockFileName;
    // The other holder of the lock, on a handle of its own.
    std::optional<NPlatform::VPrivateFile> holder{std::in_place, lockFile, NPlatform::VPrivateFile::VMode::Keep};
    std::atomic<bool> released{false};
    std::atomic<bool> ending{false};
    std::thread releaser;

    // Releases the lock from another thread after `delay`, or when the
    // fixture ends.
    void ReleaseAfter(std::chrono::milliseconds delay) {
        releaser = std::thread([this, delay] {
            const auto until = std::chrono::steady_clock::now() + delay;
            while (!ending && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(10ms);
            }
            released = true;
            holder.reset();
        });
    }
    ~VHeldTurn() {
        ending = true;
        if (releaser.joinable()) {
            releaser.join();
        }
    }
    bool Render(const std::string& file) {
        return lumivar.Render(WideOutput(file).c_str(), L"png", 96, L"", 0, false, nullptr, nullptr);
    }
};

TEST(RenderingTurn, TheWaitDispatchesMessagesAndEndsAtTheTimeLimit) {
    VHeldTurn fixture;
    ASSERT_EQ(fixture.holder->LockExclusive(std::nullopt), NPlatform::VPrivateFile::VLock::Held);
    // Without the limit the wait would last until this release.
    fixture.ReleaseAfter(20s);
    VScopedEnv limit("LUMIVAR_COMMAND_TIMEOUT", std::string("1"));
    std::vector<bool> releasedWhenDispatched;
    const HWND window = NTestWindows::MakeWindow([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        releasedWhenDispatched.push_back(fixture.released);
        return 0;
    });
    std::thread poster([window] {
        std::this_thread::sleep_for(100ms);
        NTestWindows::Post(window, WM_USER + 3, 0, 0);
    });
    VLogCapture log;
    ::testing::internal::CaptureStdout();
    const auto start = std::chrono::steady_clock::now();
    const bool rendered = fixture.Render("none.png");
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string echoed = ::testing::internal::GetCapturedStdout();
    poster.join();
    NTestWindows::Destroy(window);

    EXPECT_FALSE(rendered);
    EXPECT_LT(took, 10s);
    EXPECT_EQ(releasedWhenDispatched, std::vector<bool>{false});
    EXPECT_EQ(echoed, "") << "a command was run";
    EXPECT_TRUE(NTestEnvironment::LoggedOnceWith(log, {L"time limit of 1 seconds", fixture.lockFile}));
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_EQ(log.Entries()[0].level, Logging::Error);
    EXPECT_FALSE(std::filesystem::exists(fixture.Output("none.png")));
}

// Once the other holder lets go, the waiting rendering runs as usual.
TEST(RenderingTurn, TheRenderingRunsOnceTheHolderLetsGo) {
    NTestEnvironment::RequireDot();
    VHeldTurn fixture;
    ASSERT_EQ(fixture.holder->LockExclusive(std::nullopt), NPlatform::VPrivateFile::VLock::Held);
    VScopedEnv noLimit("LUMIVAR_COMMAND_TIMEOUT", std::nullopt);
    fixture.ReleaseAfter(300ms);
    VLogCapture log;
    EXPECT_TRUE(fixture.Render("chain.png"));
    EXPECT_TRUE(fixture.released);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(NTestEnvironment::ReadFile(fixture.Output("chain.png")).substr(0, 4), "\x89PNG");
    EXPECT_EQ(fixture.lumivar.mNodeGeometry.size(), 3u);
}

}  // namespace
