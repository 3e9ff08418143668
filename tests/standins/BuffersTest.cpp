// The buffer library stand-in: growth and reuse of the text-conversion
// buffers, contents kept until the next request, refusal of requests that
// cannot be met, and the null provider.
#include "standins/buffers/NBuffers.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/support/VirtualSlot.h"

#if defined(__SANITIZE_ADDRESS__)
#define LUMIVAR_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMIVAR_TEST_ASAN 1
#endif
#endif

namespace {

using NTestEnvironment::VirtualSlot;

// A caller built against the host's library calls through these slots.
TEST(BuffersInterface, TheTwoOperationsComeFirstInTheirOrder) {
    EXPECT_EQ(VirtualSlot(&IBuffers::GetNarrowBuffer), 0);
    EXPECT_EQ(VirtualSlot(&IBuffers::GetWideBuffer), 1);
}

TEST(TextConvBuffers, IsOneProcessWideProvider) {
    IBuffers& first = NBuffers::GetTextConvBuffers();
    IBuffers& second = NBuffers::GetTextConvBuffers();
    EXPECT_EQ(&first, &second);
    EXPECT_NE(&first, &NBuffers::GetNullBuffers());
}

TEST(TextConvBuffers, NarrowBufferGrowsAndIsReused) {
    IBuffers& buffers = NBuffers::GetTextConvBuffers();
    char* pLarge = buffers.GetNarrowBuffer(1 << 20);
    ASSERT_NE(pLarge, nullptr);
    std::memset(pLarge, 'x', 1 << 20);  // the whole size is writable (ASan checks)
    EXPECT_EQ(buffers.GetNarrowBuffer(10), pLarge) << "a smaller request reuses the buffer";
    EXPECT_EQ(buffers.GetNarrowBuffer(1 << 20), pLarge) << "an equal request reuses the buffer";
    char* pLarger = buffers.GetNarrowBuffer((1 << 20) + 1);
    ASSERT_NE(pLarger, nullptr);
    std::memset(pLarger, 'y', (1 << 20) + 1);
    EXPECT_EQ(buffers.GetNarrowBuffer(1), pLarger) << "a request never shrinks the buffer";
}

TEST(TextConvBuffers, WideBufferGrowsAndIsReused) {
    IBuffers& buffers = NBuffers::GetTextConvBuffers();
    wchar_t* pLarge = buffers.GetWideBuffer(300000);
    ASSERT_NE(pLarge, nullptr);
    for (std::size_t i = 0; i < 300000; ++i) {
        pLarge[i] = static_cast<wchar_t>(i & 0xFFFF);
    }
    EXPECT_EQ(buffers.GetWideBuffer(5), pLarge);
    wchar_t* pLarger = buffers.GetWideBuffer(600000);
    ASSERT_NE(pLarger, nullptr);
    pLarger[599999] = L'z';
    EXPECT_EQ(buffers.GetWideBuffer(300000), pLarger);
}

TEST(TextConvBuffers, ContentsStayUntilTheNextRequest) {
    IBuffers& buffers = NBuffers::GetTextConvBuffers();
    char* pNarrow = buffers.GetNarrowBuffer(64);
    ASSERT_NE(pNarrow, nullptr);
    std::strcpy(pNarrow,
                "Gr\xC3\xBC\xC3\x9F"
                "e");
    wchar_t* pWide = buffers.GetWideBuffer(64);
    ASSERT_NE(pWide, nullptr);
    std::wcscpy(pWide, L"wide text");
    // A request for the other kind leaves each buffer as it was.
    EXPECT_STREQ(pNarrow,
                 "Gr\xC3\xBC\xC3\x9F"
                 "e");
    EXPECT_STREQ(pWide, L"wide text");
    // A request that the buffer already satisfies keeps its contents too.
    EXPECT_EQ(buffers.GetNarrowBuffer(8), pNarrow);
    EXPECT_STREQ(pNarrow,
                 "Gr\xC3\xBC\xC3\x9F"
                 "e");
    EXPECT_EQ(buffers.GetWideBuffer(8), pWide);
    EXPECT_STREQ(pWide, L"wide text");
}

TEST(TextConvBuffers, ZeroSizedRequestGivesAValidBuffer) {
    IBuffers& buffers = NBuffers::GetTextConvBuffers();
    EXPECT_NE(buffers.GetNarrowBuffer(0), nullptr);
    EXPECT_NE(buffers.GetWideBuffer(0), nullptr);
}

TEST(TextConvBuffers, AbsurdRequestsGiveNullAndKeepTheBuffer) {
    IBuffers& buffers = NBuffers::GetTextConvBuffers();
    char* pNarrow = buffers.GetNarrowBuffer(100);
    wchar_t* pWide = buffers.GetWideBuffer(100);
    ASSERT_NE(pNarrow, nullptr);
    ASSERT_NE(pWide, nullptr);
    std::strcpy(pNarrow, "kept");
    const std::size_t absurd[] = {
        static_cast<std::size_t>(INT_MAX) + 1, SIZE_MAX / sizeof(wchar_t) + 1, SIZE_MAX / 2, SIZE_MAX - 1, SIZE_MAX,
    };
    for (std::size_t count : absurd) {
        EXPECT_EQ(buffers.GetNarrowBuffer(count), nullptr) << count;
        EXPECT_EQ(buffers.GetWideBuffer(count), nullptr) << count;
    }
    // The failed requests changed nothing.
    EXPECT_EQ(buffers.GetNarrowBuffer(100), pNarrow);
    EXPECT_STREQ(pNarrow, "kept");
    EXPECT_EQ(buffers.GetWideBuffer(100), pWide);
}

#if !defined(_WIN32)
// Run in a child process: limits the address space to a little more than
// is in use, then asks for more than fits. Exits 0 when the large requests
// gave null and a small one still works.
[[noreturn, maybe_unused]] void RequestBeyondAddressSpaceLimit() {
    long pages = 0;
    if (FILE* pStatm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(pStatm, "%ld", &pages) != 1) {
            pages = 0;
        }
        std::fclose(pStatm);
    }
    if (pages <= 0) {
        std::_Exit(3);
    }
    const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (rlim_t{64} << 20);
    const rlimit lim{limit, limit};
    if (setrlimit(RLIMIT_AS, &lim) != 0) {
        std::_Exit(4);
    }
    IBuffers& buffers = NBuffers::GetTextConvBuffers();
    const bool narrowNull = buffers.GetNarrowBuffer(std::size_t{1} << 30) == nullptr;
    const bool wideNull = buffers.GetWideBuffer(std::size_t{1} << 29) == nullptr;
    const bool smallWorks = buffers.GetNarrowBuffer(1000) != nullptr;
    std::_Exit(narrowNull && wideNull && smallWorks ? 0 : 1);
}
#endif

// An allocation that fails gives null instead of throwing. Not under
// AddressSanitizer, whose allocator dies on exhaustion and which needs more
// address space than the limit leaves.
TEST(TextConvBuffersDeathTest, AllocationFailureGivesNull) {
#if defined(_WIN32)
    GTEST_SKIP() << "the address-space limit is set with setrlimit, which Windows lacks";
#elif defined(LUMIVAR_TEST_ASAN)
    GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RequestBeyondAddressSpaceLimit(), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(NullBuffers, NeverLendsABuffer) {
    IBuffers& buffers = NBuffers::GetNullBuffers();
    EXPECT_EQ(&buffers, &NBuffers::GetNullBuffers());
    for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{100}, std::size_t{1} << 20, SIZE_MAX}) {
        EXPECT_EQ(buffers.GetNarrowBuffer(count), nullptr);
        EXPECT_EQ(buffers.GetWideBuffer(count), nullptr);
    }
}

}  // namespace
