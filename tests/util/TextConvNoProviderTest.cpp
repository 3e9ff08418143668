// No provider is ever installed in this program.
#include "Util/TextConv.h"

#include <gtest/gtest.h>

#include <string>

#include "AssertMessage.h"
#include "platform/Win32.h"

using NTestAssert::HasAssertionMessage;

TEST(TextConvNoProviderTest, ConversionsDie) {
    // One matcher serves all five calls. Each death test runs its statement in a child process, so
    // this process survives to try the next one.
    const auto noProvider = HasAssertionMessage("mpBuffers", "TextConv.cpp", "");
    wchar_t* pWide = nullptr;
    char* pNarrow = nullptr;
    EXPECT_DEATH(ConvertToWide(CP_UTF8, "a", 1, &pWide, 1), noProvider);
    EXPECT_DEATH(ConvertToNarrow(CP_UTF8, L"a", 1, &pNarrow, 3), noProvider);
    EXPECT_DEATH(Utf8ToWide("a"), noProvider);
    EXPECT_DEATH(WideToCp1252(L"a"), noProvider);
    EXPECT_DEATH(WideToUtf8(L"a"), noProvider);
}

// The input pointer is checked first.
TEST(TextConvNoProviderTest, NullInputIsReportedFirst) {
    wchar_t* pWide = nullptr;
    // Both conditions are broken here, the null input and the absent provider; the name in the
    // message shows which check comes first.
    EXPECT_DEATH(ConvertToWide(CP_UTF8, nullptr, 1, &pWide, 1), HasAssertionMessage("pString", "TextConv.cpp", ""));
}

// Classification needs no provider.
TEST(TextConvNoProviderTest, ClassificationWorks) {
    // The euro sign alone lifts this text from direct to special.
    EXPECT_EQ(ClassifyForCp1252(L"Gr\u00FC\u00DFe \u20AC"), Cp1252Special);
}
