// Construction under memory exhaustion: every allocation that construction
// makes fails in turn; each must end in std::bad_alloc with nothing left
// allocated.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "platform/Platform.h"
#include "tests/support/SampleDocs.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchDir.h"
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
