/*
 * Null input must end the process with an assertion that names the offending parameter. The
 * fixture installs a recording provider before each test, so a missing provider cannot be what
 * ends it.
 */
#include "Util/TextConv.h"

#include <gtest/gtest.h>

#include "AssertMessage.h"
#include "VRecordingBuffers.h"
#include "platform/Win32.h"

using NTestAssert::HasAssertionMessage;

namespace {

class TextConvAssertTest : public testing::Test {
protected:
    void SetUp() override { SetTextConvBuffers(mBuffers); }

    VRecordingBuffers mBuffers;
};

}  // namespace

TEST_F(TextConvAssertTest, NullInputDies) {
    wchar_t* pWide = nullptr;
    char* pNarrow = nullptr;
    // The empty last argument accepts any line number.
    EXPECT_DEATH(ConvertToWide(CP_UTF8, nullptr, 1, &pWide, 1), HasAssertionMessage("pString", "TextConv.cpp", ""));
    EXPECT_DEATH(ConvertToNarrow(CP_UTF8, nullptr, 1, &pNarrow, 3),
                 HasAssertionMessage("pWideString", "TextConv.cpp", ""));
    EXPECT_DEATH(Utf8ToWide(nullptr), HasAssertionMessage("pUTF8String", "TextConv.cpp", ""));
}
