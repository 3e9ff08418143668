// Construction under memory exhaustion: every allocation that construction
// makes fails in turn; each must end in std::bad_alloc with nothing left
// allocated.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/Win32.h"
#include "tests/support/Files.h"
#include "tests/support/SampleDocs.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/System.h"
#include "visualizer/VLumivarImpl.h"

namespace {

// Allocations counted while armed; the one numbered `failAt` throws.
struct VAllocationCounter {
    bool armed = false;
    long made = 0;
    long live = 0;
    long failAt = -1;
};
VAllocationCounter gCounter;

// A failing allocation inside the environment lookup is not "not set": the
// component would then report a missing command interpreter.
TEST(Allocation, EnvironmentLookupReportsExhaustionNotAbsence) {
    for (long failAt = 0; failAt < 8; ++failAt) {
        const std::string name = "LUMIVAR_ALLOCATION_TEST_" + std::to_string(failAt);
        NTestEnvironment::VScopedEnv variable(name, std::string("a value long enough to need memory of its own"));
        const std::wstring wideName(name.begin(), name.end());
        gCounter = VAllocationCounter{true, 0, 0, failAt};
        bool threw = false;
        const wchar_t* pValue = nullptr;
        try {
            pValue = _wgetenv(wideName.c_str());
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        gCounter.armed = false;
        EXPECT_TRUE(threw || pValue != nullptr) << "allocation " << failAt;
    }
}

}  // namespace

void* operator new(std::size_t size) {
    if (gCounter.armed) {
        if (gCounter.made++ == gCounter.failAt) {
            throw std::bad_alloc();
        }
        ++gCounter.live;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

namespace {
void Release(void* p) {
    if (gCounter.armed && p != nullptr) {
        --gCounter.live;
    }
    std::free(p);
}
}  // namespace

void operator delete(void* p) noexcept {
    Release(p);
}

void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}

namespace {

// A DOT file is written over a previous one. A failing allocation in the
// component's own strings reaches the caller before the file is opened; the
// scratch buffer that cannot be had gives the result true and an empty file,
// which the layout tool then rejects, never the previous file's text, which
// it would lay out as if it were this rendering's.
TEST(Allocation, AFailedDotFileWritingLeavesNothingOfThePreviousFile) {
    NTestEnvironment::VScratchDir temp("alloc-dot");
    NTestEnvironment::VScopedEnv tmpdir(NTestEnvironment::kTempDirVariable, temp.Path().string());
    const std::filesystem::path dotFile = temp.Path() / "tempDotFile.tmp";
    auto chain = NSampleDocs::MakeChainDoc();
    const std::string stale(100000, 'x');
    const std::string staleRun(16, 'x');
    // The buffer library keeps its scratch buffer at the largest size lent
    // so far: a font name longer than any text converted before makes the
    // conversion ask for a larger one, until one has been lent.
    const std::wstring longFont(1 << 20, L'F');

    int emptied = 0;
    bool completed = false;
    std::string whole;
    std::vector<std::pair<long, std::string>> partial;
    for (long failAt = 0; !completed && failAt < 100000; ++failAt) {
        VLumivarImpl lumivar(L"dot", *chain.pVariant, *chain.pSession);
        lumivar.mFontName = longFont;
        NTestEnvironment::WriteFile(dotFile, stale);
        gCounter = VAllocationCounter{true, 0, 0, failAt};
        bool threw = false;
        bool written = false;
        try {
            written = lumivar.WriteDotFile();
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        gCounter.armed = false;
        completed = gCounter.made <= failAt;
        if (threw) {
            continue;
        }
        const std::string contents = NTestEnvironment::ReadFile(dotFile);
        EXPECT_TRUE(written) << "allocation " << failAt;
        EXPECT_EQ(contents.find(staleRun), std::string::npos) << "allocation " << failAt << " kept the previous file";
        if (contents.empty()) {
            ++emptied;
        } else if (completed) {
            whole = contents;
        } else {
            partial.emplace_back(failAt, contents);
        }
    }
    ASSERT_TRUE(completed);
    EXPECT_EQ(whole.rfind("digraph {", 0), 0u);
    for (const auto& [failAt, contents] : partial) {
        EXPECT_EQ(contents, whole) << "allocation " << failAt;
    }
    if (emptied == 0) {
        GTEST_SKIP() << "no allocation of the buffer library's scratch buffer failed here (its allocator is not "
                        "the one this program replaces)";
    }
}

TEST(Allocation, EveryFailureDuringConstructionIsReportedAndCleanedUp) {
    NTestEnvironment::VScratchDir temp("alloc");
    NTestEnvironment::VScopedEnv tmpdir("TMPDIR", temp.Path().string());
    auto chain = NSampleDocs::MakeChainDoc();
    const wchar_t* pTool = L"/usr/bin/dot with a long command text";

    // A clean run first, to learn how many allocations construction makes.
    gCounter = VAllocationCounter{true, 0, 0, -1};
    VLumivar* pLumivar = CreateLumivar(pTool, *chain.pVariant, *chain.pSession);
    const long allocations = gCounter.made;
    delete pLumivar;
    gCounter.armed = false;
    ASSERT_EQ(gCounter.live, 0);
    ASSERT_GT(allocations, 20);  // the object, its strings, the palette and its names

    for (long failAt = 0; failAt < allocations; ++failAt) {
        gCounter = VAllocationCounter{true, 0, 0, failAt};
        bool threw = false;
        VLumivar* pResult = nullptr;
        try {
            pResult = CreateLumivar(pTool, *chain.pVariant, *chain.pSession);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        // Every failure reaches the caller, also one inside the system's
        // temporary-directory query: no visualizer that never renders.
        EXPECT_TRUE(threw) << "allocation " << failAt;
        delete pResult;
        gCounter.armed = false;
        EXPECT_EQ(gCounter.live, 0) << "left allocated after failing allocation " << failAt;
    }
}

}  // namespace
