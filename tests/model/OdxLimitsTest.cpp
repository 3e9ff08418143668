// The limits of an ODX load: the uncompressed ODX text of a file or package,
// checked against declared sizes and while inflating, and the memory the XML
// parser may take; each refused with one line, and a document again once the
// limit is raised.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "model/EcuDocLoader.h"
#include "tests/model/CaseName.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ZipBuilder.h"

namespace {

using namespace Kelmar;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string Door() {
    return NTestEnvironment::ReadFile(std::string(LUMIVAR_SOURCE_DIR) + "/tests/model/odx/door.odx-d");
}

VLoadLimits Limits(std::size_t odxBytes, std::size_t xmlMemoryBytes = VLoadLimits().maxXmlMemoryBytes) {
    VLoadLimits limits;
    limits.maxOdxBytes = odxBytes;
    limits.maxXmlMemoryBytes = xmlMemoryBytes;
    return limits;
}

struct VLimitCase {
    const char* what;
    std::string text;      // a file's content
    std::size_t odxBytes;  // the smallest limit it loads with
    std::string message;   // the end of the message one byte below
};

std::vector<VLimitCase> LimitCases() {
    const std::string door = Door();
    // Declared as 10 bytes: only inflating finds the text's size.
    const std::string lying =
        NTestEnvironment::WithDeclaredSize(NTestEnvironment::BuildZip({{"door.odx-d", door}}), 10);
    return {
        {"file", door, door.size(),
         "door.odx-d: the file is larger than " + std::to_string(door.size() - 1) +
             " bytes, the limit of the load; it is not read"},
        {"declared size", NTestEnvironment::BuildZip({{"door.odx-d", door}}), door.size(),
         ": the ODX files of the package are larger than " + std::to_string(door.size() - 1) +
             " bytes uncompressed, the limit of the load; the package is not read"},
        {"size found while inflating", lying, door.size(),
         ": the ODX files of the package are larger than " + std::to_string(door.size() - 1) +
             " bytes uncompressed, the limit of the load; the package is not read"},
    };
}

void PrintTo(const VLimitCase& c, std::ostream* pOut) {
    *pOut << c.what;
}

class VOdxLimitTest : public ::testing::TestWithParam<VLimitCase> {};

TEST_P(VOdxLimitTest, LoadsAtTheLimitAndIsRefusedOneByteBelow) {
    const VLimitCase& c = GetParam();
    const VLoadResult at = LoadEcuDocText(c.text, "door.odx-d", Limits(c.odxBytes));
    EXPECT_EQ(at.error, "");
    EXPECT_NE(at.doc, nullptr);
    EXPECT_EQ(at.refusedBy, VLoadLimit::None);
    const VLoadResult below = LoadEcuDocText(c.text, "door.odx-d", Limits(c.odxBytes - 1));
    EXPECT_EQ(below.doc, nullptr);
    EXPECT_EQ(below.refusedBy, VLoadLimit::OdxBytes);
    EXPECT_THAT(below.error, EndsWith(c.message));
    EXPECT_THAT(below.error, StartsWith("door.odx-d"));
}

INSTANTIATE_TEST_SUITE_P(Odx, VOdxLimitTest, ::testing::ValuesIn(LimitCases()), NCaseName::VFromWhat());

// The members of a package count together.
TEST(OdxLimits, PackageMembersCountTogether) {
    const std::string door = Door();
    const std::string package =
        NTestEnvironment::WithDeclaredSize(NTestEnvironment::BuildZip({{"a.odx-d", door}, {"b.odx-d", "<ODX/>"}}), 1);
    const VLoadResult result = LoadEcuDocText(package, "two.pdx", Limits(door.size() + 5));
    EXPECT_EQ(result.doc, nullptr);
    EXPECT_THAT(result.error, HasSubstr("the ODX files of the package are larger than"));
}

TEST(OdxLimits, ParserMemoryBeyondTheBudgetIsRefusedAndTheNextLoadHasItsOwn) {
    const std::string door = Door();
    const VLoadResult refused = LoadEcuDocText(door, "door.odx-d", Limits(door.size(), door.size()));
    EXPECT_EQ(refused.doc, nullptr);
    EXPECT_EQ(refused.error, "door.odx-d: parsing the XML takes more than " + std::to_string(door.size()) +
                                 " bytes of memory, the limit of the load; the file is not read");
    EXPECT_EQ(refused.refusedBy, VLoadLimit::XmlMemory);
    const VLoadResult loaded = LoadEcuDocText(door, "door.odx-d");
    EXPECT_EQ(loaded.error, "");
    EXPECT_NE(loaded.doc, nullptr);
}

// A package of some 26 KB whose member inflates to 511 MB: refused by its
// declared size, and by inflating no further than the limit when it
// declares less.
TEST(OdxLimits, FloodPackageIsRefusedWithTheDefaultLimits) {
    constexpr std::size_t kFlood = std::size_t{511} * 1000 * 1000;
    for (const auto& declared : {std::optional<std::uint32_t>(), std::optional<std::uint32_t>(4000)}) {
        const std::string package = NTestEnvironment::BuildFloodZip(kFlood, declared);
        EXPECT_LT(package.size(), 40u * 1024);
        const VLoadResult result = LoadEcuDocText(package, "flood.pdx");
        EXPECT_EQ(result.doc, nullptr);
        EXPECT_EQ(result.error,
                  "flood.pdx: the ODX files of the package are larger than 256 MiB uncompressed, "
                  "the limit of the load; the package is not read");
    }
}

// The whole flood, as its CRC checks at its end: the package itself is sound.
TEST(OdxLimits, FloodPackageInflatesToItsSizeWhenTheLimitAllows) {
    constexpr std::size_t kFlood = std::size_t{8} * 1000 * 1000;
    const std::string package = NTestEnvironment::BuildFloodZip(kFlood);
    const VLoadResult result = LoadEcuDocText(package, "flood.pdx", Limits(std::size_t{16} << 20, 4096));
    EXPECT_EQ(result.doc, nullptr);
    // Read whole and parsed until the parser's budget ran out.
    EXPECT_THAT(result.error, HasSubstr("flood.pdx/flood.odx-d: parsing the XML takes more than 4096 bytes"));
}

// Inherited services count in every variant that holds them.
TEST(OdxLimits, ServicesOfAllVariantsCountTogether) {
    const std::string door = Door();
    const VLoadResult whole = LoadEcuDocText(door, "door.odx-d");
    ASSERT_NE(whole.doc, nullptr);
    std::size_t services = 0;
    for (const auto& pVariant : whole.doc->Variants()) {
        for (const VDiagInstance* pInstance : pVariant->DiagInstances()) {
            services += pInstance->Services().size();
        }
    }
    VLoadLimits limits;
    limits.maxServices = services;
    EXPECT_NE(LoadEcuDocText(door, "door.odx-d", limits).doc, nullptr);
    limits.maxServices = services - 1;
    const VLoadResult refused = LoadEcuDocText(door, "door.odx-d", limits);
    EXPECT_EQ(refused.doc, nullptr);
    EXPECT_EQ(refused.error,
              "door.odx-d: /ODX/DIAG-LAYER-CONTAINER[@ID='DLC_Door']/ECU-VARIANTS/"
              "ECU-VARIANT[@ID='EV_DoorFront']: the variants up to this one hold more than " +
                  std::to_string(services - 1) + " services together, the limit of the load; the file is not read");
    EXPECT_EQ(refused.refusedBy, VLoadLimit::Services);
}

// A file's and a package member's text is parsed in place, which changes it
// before the error; the message still places the error in the text as it
// was, as for text parsed from a copy.
TEST(OdxLimits, MalformedXmlParsedInPlaceIsPlacedInTheOriginalText) {
    const std::string bad =
        "<?xml version=\"1.0\"?>\r\n<ODX A=\"one\r\ntwo&amp;three\">\r\n"
        "<B C=\"&#10;&#10;\u00e4\">text &lt; more\r\n\r\nand more</B>\n  <\xC3\xA4 D='x'></b>\n</ODX>\n";
    const std::string fromCopy = LoadEcuDocText(bad, "bad.odx-d").error;
    ASSERT_THAT(fromCopy, StartsWith("bad.odx-d:7:"));
    EXPECT_EQ(LoadEcuDocText(bad, "bad.odx-d").refusedBy, VLoadLimit::None);
    NTestEnvironment::VScratchDir dir("odx-in-place");
    const std::filesystem::path path = dir.AddFile("bad.odx-d", bad);
    EXPECT_EQ(LoadEcuDocFile(path).error, path.string() + fromCopy.substr(std::string("bad.odx-d").size()));
    EXPECT_EQ(LoadEcuDocText(NTestEnvironment::BuildZip({{"odx/bad.odx-d", bad}}), "bad.pdx").error,
              "bad.pdx/odx/" + fromCopy);
}

TEST(OdxLimits, FileLoadTakesTheLimits) {
    NTestEnvironment::VScratchDir dir("odx-limits");
    const std::string door = Door();
    const std::filesystem::path path = dir.AddFile("door.odx-d", door);
    EXPECT_NE(LoadEcuDocFile(path).doc, nullptr);
    const VLoadResult refused = LoadEcuDocFile(path, Limits(100));
    EXPECT_EQ(refused.doc, nullptr);
    EXPECT_THAT(refused.error,
                EndsWith("door.odx-d: the file is larger than 100 bytes, the limit of the load; it is not read"));
}

}  // namespace
