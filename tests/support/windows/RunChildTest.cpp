// What a child started by TryRun holds of the test's handles: its own
// standard streams only, also while other threads start children of theirs.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchDir.h"

namespace {

const std::string kProbe = LUMIVAR_HANDLE_PROBE;

// A handle closed at the end of the scope.
class VHandle {
public:
    explicit VHandle(HANDLE handle) : mHandle(handle) {}
    ~VHandle() {
        if (Valid()) {
            CloseHandle(mHandle);
        }
    }
    VHandle(const VHandle&) = delete;
    VHandle& operator=(const VHandle&) = delete;
    HANDLE Get() const { return mHandle; }
    bool Valid() const { return mHandle != nullptr && mHandle != INVALID_HANDLE_VALUE; }

private:
    HANDLE mHandle;
};

// The first line of a probe's output.
std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

// A probe holding on until released, run by TryRun in a thread of its own.
// Released and joined at the latest at the end of the scope, so that a
// failed expectation leaves no child behind.
class VHoldingRun {
public:
    explicit VHoldingRun(const std::string& name)
        : mStartedName("lumivar-handle-probe-" + std::to_string(GetCurrentProcessId()) + "-" + name + "-started"),
          mReleaseName("lumivar-handle-probe-" + std::to_string(GetCurrentProcessId()) + "-" + name + "-release"),
          mStarted(CreateEventA(nullptr, TRUE, FALSE, mStartedName.c_str())),
          mRelease(CreateEventA(nullptr, TRUE, FALSE, mReleaseName.c_str())),
          mThread([this] {
              mResult = NTestEnvironment::TryRun({kProbe, "hold", mStartedName, mReleaseName});
          }) {}
    ~VHoldingRun() { Finish(); }
    VHoldingRun(const VHoldingRun&) = delete;
    VHoldingRun& operator=(const VHoldingRun&) = delete;

    // True once the probe runs; false when it has not within a minute.
    bool WaitStarted() const { return WaitForSingleObject(mStarted.Get(), 60000) == WAIT_OBJECT_0; }

    // Lets the probe end and waits for the run to return.
    const NTestEnvironment::VRunResult& Finish() {
        SetEvent(mRelease.Get());
        if (mThread.joinable()) {
            mThread.join();
        }
        return mResult;
    }

private:
    const std::string mStartedName;
    const std::string mReleaseName;
    const VHandle mStarted;
    const VHandle mRelease;
    NTestEnvironment::VRunResult mResult;
    std::thread mThread;
};

// A handle the test made inheritable, as a run does for its child while
// another thread starts one: the probe, told its value, finds no such file.
TEST(RunChildHandles, ChildGetsNoOtherInheritableHandleOfTheTest) {
    const NTestEnvironment::VScratchDir scratch("handles-");
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const VHandle held(CreateFileW((scratch.Path() / "held-by-the-test").c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.Valid());
    char value[32];
    std::snprintf(value, sizeof value, "%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(held.Get())));

    const NTestEnvironment::VRunResult result = NTestEnvironment::Run({kProbe, "name", value});
    EXPECT_EQ(result.mStatus, 0) << result.mErr;
    EXPECT_EQ(result.mOut.find("held-by-the-test"), std::string::npos) << result.mOut;
}

// A run ends while a child started after its own is still running: that
// child does not hold the first run's output files, so the first run's
// capture directory is gone when it returns.
TEST(RunChildHandles, RunLeavesNothingBehindWhileALaterChildRuns) {
    VHoldingRun first("first");
    ASSERT_TRUE(first.WaitStarted());
    VHoldingRun second("second");
    ASSERT_TRUE(second.WaitStarted());

    const NTestEnvironment::VRunResult& firstResult = first.Finish();
    ASSERT_EQ(firstResult.mStatus, 0) << firstResult.mErr;
    // The probe names the file it writes to, in the run's capture directory.
    const std::filesystem::path output = FirstLine(firstResult.mOut);
    ASSERT_EQ(output.filename(), "stdout") << firstResult.mOut;
    ASSERT_TRUE(output.parent_path().filename().string().starts_with("lumivar-test-run-")) << firstResult.mOut;
    EXPECT_FALSE(std::filesystem::exists(output.parent_path())) << output;

    EXPECT_EQ(second.Finish().mStatus, 0);
}

}  // namespace
