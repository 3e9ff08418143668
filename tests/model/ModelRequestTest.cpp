// The request generator's text and its live count.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "model/Kelmar.h"

namespace {

using namespace Kelmar;

// Checks the text a generator makes from a protocol service's request bytes and a static value,
// and the count of generators alive. Bytes come out as two upper-case hex digits with single
// blanks between them. The value follows with its highest byte first and without leading zero
// bytes, provided the instance the generator was built for has a static value; the number written
// is the one handed to Generate. GetReqStr gives the text of the latest Generate call.
struct RequestCase {
    std::vector<std::uint8_t> request;
    std::optional<unsigned int> instanceValue;  // the instance's static value
    unsigned int staticValue;                   // what Generate is given
    std::wstring expected;
};

// Narrowing character by character works because the expected texts hold just hex digits and
// blanks.
void PrintTo(const RequestCase& c, std::ostream* pOut) {
    *pOut << "expecting \"" << std::string(c.expected.begin(), c.expected.end()) << "\"";
}

class RequestTextTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestTextTest, RequestBytesThenStaticValueBigEndian) {
    const RequestCase& c = GetParam();
    VEcuDoc doc;
    VProtocolService& protocol = *doc.AddProtocolService(L"P", c.request);
    VDiagInstance& instance =
        *doc.AddVariant(L"V", L"V")->AddDiagClass(L"C", L"C")->AddInstance(L"I", L"I", true, c.instanceValue);
    VOpGenerateServiceAbstractVisitor generator(instance);
    // A new generator gives an empty string rather than null, so it can be read before Generate.
    EXPECT_STREQ(generator.GetReqStr(), L"");
    generator.Generate(c.staticValue, protocol);
    EXPECT_EQ(std::wstring(generator.GetReqStr()), c.expected);
}

// 0x100 needs two bytes and gives 01 00, and 0x10000 needs three, so zero bytes below the highest
// used one are kept. 0xFFFFFFFF gives the longest value here, four bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestTextTest,
    ::testing::Values(RequestCase{{0x10}, 3u, 3u, L"10 03"},               //
                      RequestCase{{0x10}, std::nullopt, 3u, L"10"},        // no static value: not appended
                      RequestCase{{0x10}, std::nullopt, 0u, L"10"},        //
                      RequestCase{{0x22}, 0x1234u, 0x1234u, L"22 12 34"},  //
                      RequestCase{{0x10}, 0u, 0u, L"10 00"},               // zero still takes one byte
                      RequestCase{{0x31, 0x01}, 0xFFu, 0xFFu, L"31 01 FF"},
                      RequestCase{{0x31}, 0x100u, 0x100u, L"31 01 00"},
                      RequestCase{{0x2E}, 0x10000u, 0x10000u, L"2E 01 00 00"},
                      RequestCase{{0x2E}, 0xFFFFFFFFu, 0xFFFFFFFFu, L"2E FF FF FF FF"},
                      RequestCase{{0x22, 0xF1, 0x90}, std::nullopt, 0u, L"22 F1 90"},
                      RequestCase{{0xab, 0x0c}, std::nullopt, 0u, L"AB 0C"},  // upper case, two digits
                      RequestCase{{}, 5u, 5u, L"05"},                         // nothing before the value
                      RequestCase{{}, std::nullopt, 0u, L""},
                      // The value given to Generate is the one written, not the instance's.
                      RequestCase{{0x10}, 1u, 2u, L"10 02"}));

TEST(RequestTest, GenerateAgainReplacesTheText) {
    VEcuDoc doc;
    VProtocolService& first = *doc.AddProtocolService(L"A", {0x10});
    VProtocolService& second = *doc.AddProtocolService(L"B", {0x11});
    VDiagInstance& instance = *doc.AddVariant(L"V", L"V")->AddDiagClass(L"C", L"C")->AddInstance(L"I", L"I", true, 1u);
    VOpGenerateServiceAbstractVisitor generator(instance);
    generator.Generate(1, first);
    generator.Generate(2, second);
    // The second call starts afresh; appending would give 10 01 11 02 here.
    EXPECT_STREQ(generator.GetReqStr(), L"11 02");
}

TEST(RequestTest, LiveCountFollowsEveryGeneratorIncludingDeletionThroughTheBase) {
    VEcuDoc doc;
    VDiagInstance& instance = *doc.AddVariant(L"V", L"V")->AddDiagClass(L"C", L"C")->AddInstance(L"I", L"I");
    // Taken first and used as the base, so generators alive elsewhere in the program do not upset
    // the comparisons.
    const long before = VOpGenerateServiceAbstractVisitor::LiveCount();
    {
        VOpGenerateServiceAbstractVisitor one(instance);
        EXPECT_EQ(VOpGenerateServiceAbstractVisitor::LiveCount(), before + 1);
        {
            VOpGenerateServiceAbstractVisitor two(instance);
            EXPECT_EQ(VOpGenerateServiceAbstractVisitor::LiveCount(), before + 2);
        }
        EXPECT_EQ(VOpGenerateServiceAbstractVisitor::LiveCount(), before + 1);
    }
    EXPECT_EQ(VOpGenerateServiceAbstractVisitor::LiveCount(), before);

    // A subclass deleted through the base pointer must still be counted out.
    struct VDerived : VOpGenerateServiceAbstractVisitor {
        using VOpGenerateServiceAbstractVisitor::VOpGenerateServiceAbstractVisitor;
    };
    // The pointer has the base type while the object is a VDerived, so the reset below needs a
    // virtual destructor in the base.
    std::unique_ptr<VOpGenerateServiceAbstractVisitor> pGenerator = std::make_unique<VDerived>(instance);
    EXPECT_EQ(VOpGenerateServiceAbstractVisitor::LiveCount(), before + 1);
    pGenerator.reset();
    EXPECT_EQ(VOpGenerateServiceAbstractVisitor::LiveCount(), before);
}

}  // namespace
