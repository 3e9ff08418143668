// LUMIVAR_ASSERT must not depend on NDEBUG, unlike the standard assert.
#ifndef NDEBUG
#define NDEBUG
#endif

#include "Util/Assert.h"

#include <gtest/gtest.h>

#include <string>

#include "AssertMessage.h"

using NTestAssert::HasAssertionMessage;

namespace {

int gEvaluations = 0;

int CountedValue(int value) {
    ++gEvaluations;
    return value;
}

}  // namespace

TEST(AssertTest, FailWritesExpressionFileAndLine) {
    // Eq compares the whole standard-error text, so extra output before or after the message fails
    // the test too.
    EXPECT_DEATH(NAssert::Fail("pBuffer", "some/dir/Source.cpp", 4711),
                 testing::Eq("Assertion failed: pBuffer, file some/dir/Source.cpp, line 4711\n"));
}

// The lambda must stay directly below the statement that reads __LINE__: a line put between them
// would make the expected number one too small.
TEST(AssertTest, FalseExpressionDiesEvenWithNdebug) {
    // The assertion is on the line after this one.
    const auto line = __LINE__ + 1;
    const auto failing = [](int value) { LUMIVAR_ASSERT(value == 2); };
    EXPECT_DEATH(failing(1), HasAssertionMessage("value == 2", "AssertTest.cpp", std::to_string(line)));
}

TEST(AssertTest, NullPointerDies) {
    const char* pText = nullptr;
    EXPECT_DEATH(LUMIVAR_ASSERT(pText), HasAssertionMessage("pText", "AssertTest.cpp", ""));
}

TEST(AssertTest, TrueExpressionIsEvaluatedOnceAndContinues) {
    // The counter is shared by the whole program, so it starts from zero here; a macro that
    // expanded its argument twice would leave 2.
    gEvaluations = 0;
    LUMIVAR_ASSERT(CountedValue(3) == 3);
    EXPECT_EQ(gEvaluations, 1);
}
