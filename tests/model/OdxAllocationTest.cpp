// Loading under memory exhaustion: every allocation a load makes fails in
// turn; each load must end in the one message or in the whole document, and
// never in an exception, which a host that does not catch it would die of.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "model/EcuDocLoader.h"
#include "model/EcuDocWriter.h"
#include "tests/model/CaseName.h"
#include "tests/support/Files.h"
#include "tests/support/ZipBuilder.h"

namespace {

// Allocations counted while armed; the one numbered `failAt` throws.
struct VAllocationCounter {
    bool armed = false;
    long made = 0;
    long failAt = -1;
};
VAllocationCounter gCounter;

}  // namespace

void* operator new(std::size_t size) {
    if (gCounter.armed && gCounter.made++ == gCounter.failAt) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

// The standard library's temporary buffers come through this one, freed
// through the plain delete below; it fails where the plain one would throw.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (gCounter.armed && gCounter.made++ == gCounter.failAt) {
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

namespace {
// Out of line, so that the compiler does not pair the free with a new
// expression it inlined.
[[gnu::noinline]] void Release(void* p) {
    std::free(p);
}
}  // namespace

void operator delete(void* p) noexcept {
    Release(p);
}

void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
    Release(p);
}

namespace {

using namespace Kelmar;

struct VFileCase {
    const char* what;
    std::string text;
    std::string name;
};

std::string Door() {
    return NTestEnvironment::ReadFile(std::string(LUMIVAR_SOURCE_DIR) + "/tests/model/odx/door.odx-d");
}

void PrintTo(const VFileCase& c, std::ostream* pOut) {
    *pOut << c.what;
}

class VLoadAllocationTest : public ::testing::TestWithParam<VFileCase> {};

TEST_P(VLoadAllocationTest, EveryFailedAllocationIsTheOneMessage) {
    const VFileCase& c = GetParam();
    const std::string expected = c.name + ": not enough memory to load the description";
    // What the first load does once (loading the ODX module) is done here.
    const VLoadResult whole = LoadEcuDocText(c.text, c.name);
    ASSERT_NE(whole.doc, nullptr);
    const std::string wholeJson = WriteEcuDocJson(*whole.doc);
    bool completed = false;
    long failures = 0;
    for (long failAt = 0; !completed && failAt < 1000000; ++failAt) {
        gCounter = VAllocationCounter{true, 0, failAt};
        VLoadResult result;
        bool threw = false;
        try {
            result = LoadEcuDocText(c.text, c.name);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        gCounter.armed = false;
        completed = gCounter.made <= failAt;
        ASSERT_FALSE(threw) << "allocation " << failAt;
        // A failure the standard library absorbs (a temporary buffer it can
        // do without) leaves the whole document.
        if (result.doc != nullptr) {
            EXPECT_EQ(result.error, "");
            ASSERT_EQ(WriteEcuDocJson(*result.doc), wholeJson) << "allocation " << failAt;
        } else {
            ++failures;
            ASSERT_EQ(result.doc, nullptr) << "allocation " << failAt;
            ASSERT_EQ(result.error, expected) << "allocation " << failAt;
        }
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(failures, 100);
}

INSTANTIATE_TEST_SUITE_P(Odx, VLoadAllocationTest,
                         ::testing::Values(VFileCase{"odx", Door(), "door.odx-d"},
                                           VFileCase{"pdx", NTestEnvironment::BuildZip({{"door.odx-d", Door()}}),
                                                     "door.pdx"}),
                         NCaseName::VFromWhat());

}  // namespace
