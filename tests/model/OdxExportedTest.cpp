// ODX constructs that exported descriptions use every day: request bytes
// packed from bit positions, constants given by their physical value, jobs
// with state transitions, packages with several ECUs, and the text rules.
// Each case is a small description built here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "model/EcuDocLoader.h"
#include "model/EcuDocWriter.h"
#include "tests/model/CaseName.h"
#include "tests/model/DocumentText.h"
#include "tests/support/Files.h"
#include "tests/support/ZipBuilder.h"

namespace {

using namespace Kelmar;
using namespace NDocumentText;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The root element is left open here, and OneRequest closes it with its final </ODX>. The xsi
// prefix has to be declared because the parameters carry xsi:type attributes. The encoding name in
// the declaration is also the first "UTF-8" in the text, which the nameOf helper further down
// finds and swaps for another encoding.
const char* const kXmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<ODX xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";

// A CODED-CONST request parameter; `bitPosition` and `byteOrder` are left
// out when empty.
std::string Coded(const std::string& name, int bytePosition, const std::string& bitPosition, int bitLength,
                  const std::string& value, const std::string& baseType = "A_UINT32",
                  const std::string& byteOrder = "") {
    // The bit position is a string so that an absent BIT-POSITION ("") can be told from an
    // explicit "0". The value is pasted in as written, so a case can give it in decimal, in hex or
    // with a sign, and nothing is escaped: a value holding markup characters would change the XML.
    // Coded("High", 1, "4", 12, "0xABC") describes a 12-bit field that starts at bit 4 and
    // therefore reaches over bytes 1 and 2.
    return "<PARAM xsi:type=\"CODED-CONST\"><SHORT-NAME>" + name + "</SHORT-NAME><BYTE-POSITION>" +
           std::to_string(bytePosition) + "</BYTE-POSITION>" +
           (bitPosition.empty() ? "" : "<BIT-POSITION>" + bitPosition + "</BIT-POSITION>") + "<CODED-VALUE>" + value +
           "</CODED-VALUE><DIAG-CODED-TYPE xsi:type=\"STANDARD-LENGTH-TYPE\" BASE-DATA-TYPE=\"" + baseType + "\"" +
           (byteOrder.empty() ? "" : " IS-HIGHLOW-BYTE-ORDER=\"" + byteOrder + "\"") + "><BIT-LENGTH>" +
           std::to_string(bitLength) + "</BIT-LENGTH></DIAG-CODED-TYPE></PARAM>";
}

// The service identifier fills the whole of byte 0, so the parameters added after it start at byte
// 1.
std::string Sid(const std::string& value) {
    // The value stays text, and the cases use both notations: "16" and "0x10" are each expected to
    // give the byte 10.
    return Coded("SID", 0, "", 8, value);
}

// A PHYS-CONST parameter of 16 bits whose DOP has the given compu method;
// the DOP goes into the layer with it. A LINEAR method takes the offset and
// factor of its numerator, and a denominator when one is given.
struct VPhysConst {
    // Goes among the request's PARAMS. It refers to the DOP by the id DOP_Did, so it resolves only
    // if the other half is put into the same description.
    std::string param;
    // Goes into the layer through the layerExtra argument of OneRequest. Its id is fixed, so a
    // layer can take one such DOP.
    std::string dop;
};
// The default physical value 61840 is 0xF190, which an identical method codes as the bytes F1 90.
// For a LINEAR method the list is offset, factor and optional denominator: with {"10", "2"} the
// value 61840 is 10 + 2 * 30915, and 30915 is coded as 78 C3. With {"0.5", "0.25", "2"} the value
// 2.5 is (0.5 + 0.25 * 18) / 2, so the coded value is 18, or 00 12.
VPhysConst PhysConst(const std::string& category, const std::string& physical = "61840",
                     const std::vector<std::string>& linear = {}) {
    std::string coeffs;
    // Fewer than two numbers give no coefficients at all, which is what the IDENTICAL and
    // TEXTTABLE cases want: their method then consists of its CATEGORY alone.
    if (linear.size() >= 2) {
        coeffs = "<COMPU-INTERNAL-TO-PHYS><COMPU-SCALES><COMPU-SCALE><COMPU-RATIONAL-COEFFS><COMPU-NUMERATOR><V>" +
                 linear[0] + "</V><V>" + linear[1] + "</V></COMPU-NUMERATOR>" +
                 (linear.size() > 2 ? "<COMPU-DENOMINATOR><V>" + linear[2] + "</V></COMPU-DENOMINATOR>" : "") +
                 "</COMPU-RATIONAL-COEFFS></COMPU-SCALE></COMPU-SCALES></COMPU-INTERNAL-TO-PHYS>";
    }
    // The two strings fill param and dop in the order the struct declares them. The parameter sits
    // at byte 1, right behind the byte from Sid, and its 16 bits come from the DOP's coded type
    // rather than from the parameter itself.
    return {
        "<PARAM xsi:type=\"PHYS-CONST\"><SHORT-NAME>DID</SHORT-NAME><BYTE-POSITION>1</BYTE-POSITION>"
        "<PHYS-CONSTANT-VALUE>" +
            physical + "</PHYS-CONSTANT-VALUE><DOP-REF ID-REF=\"DOP_Did\"/></PARAM>",
        "<DIAG-DATA-DICTIONARY-SPEC><DATA-OBJECT-PROPS><DATA-OBJECT-PROP ID=\"DOP_Did\"><SHORT-NAME>DidDop"
        "</SHORT-NAME><COMPU-METHOD><CATEGORY>" +
            category + "</CATEGORY>" + coeffs +
            "</COMPU-METHOD>"
            "<DIAG-CODED-TYPE xsi:type=\"STANDARD-LENGTH-TYPE\" BASE-DATA-TYPE=\"A_UINT32\"><BIT-LENGTH>16"
            "</BIT-LENGTH></DIAG-CODED-TYPE><PHYSICAL-TYPE BASE-DATA-TYPE=\"A_UINT32\"/></DATA-OBJECT-PROP>"
            "</DATA-OBJECT-PROPS></DIAG-DATA-DICTIONARY-SPEC>"};
}

// One base variant "Ecu" with one service "S" of request "RQ_S".
std::string OneRequest(const std::string& params, const std::string& layerExtra = "") {
    // The extra text lands between the layer's SHORT-NAME and its DIAG-COMMS; the callers use that
    // place for a data dictionary or a LONG-NAME. SEMANTIC, service name and request name together
    // make up the key "X.S.RQ_S" by which the tests find the service, so changing one of them here
    // breaks those lookups.
    return std::string(kXmlHead) +
           "<DIAG-LAYER-CONTAINER ID=\"C\"><SHORT-NAME>C</SHORT-NAME><BASE-VARIANTS><BASE-VARIANT ID=\"BV\">"
           "<SHORT-NAME>Ecu</SHORT-NAME>" +
           layerExtra +
           "<DIAG-COMMS><DIAG-SERVICE ID=\"DS\" SEMANTIC=\"X\"><SHORT-NAME>S</SHORT-NAME><REQUEST-REF ID-REF=\"RQ\"/>"
           "</DIAG-SERVICE></DIAG-COMMS><REQUESTS><REQUEST ID=\"RQ\"><SHORT-NAME>RQ_S</SHORT-NAME><PARAMS>" +
           params + "</PARAMS></REQUEST></REQUESTS></BASE-VARIANT></BASE-VARIANTS></DIAG-LAYER-CONTAINER></ODX>\n";
}

// One row of the table below: the parameters go into OneRequest, and the other fields say what the
// load must give. layerExtra comes last with a default, so rows without a DOP can leave it out.
struct VRequestCase {
    // Serves both as the printed form of the row and as the source of the test's name, so it has
    // to differ between the rows of one suite.
    const char* what;
    std::string params;
    // The expected leading bytes as RequestText writes them: two hex digits a byte, separated by
    // spaces.
    std::wstring bytes;
    std::string warning;  // a part of the one warning, or empty for none
    std::string layerExtra = "";
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the row type. Without it a failing row would be printed as a dump of the object's bytes.
void PrintTo(const VRequestCase& row, std::ostream* pOut) {
    *pOut << row.what;
}

class VRequestBytesTest : public ::testing::TestWithParam<VRequestCase> {};

// A constant that cannot be packed is not a load error: the document must still come out, with the
// bytes cut short and exactly one warning that names the parameter. A row without a warning text
// also demands that the load gave no warning at all, so a new warning for valid input shows up
// here.
TEST_P(VRequestBytesTest, PacksTheLeadingConstants) {
    const VRequestCase& c = GetParam();
    const VLoadResult result = LoadEcuDocText(OneRequest(c.params, c.layerExtra), "ecu.odx-d");
    ASSERT_NE(result.doc, nullptr) << result.error;
    // The key is built from the names OneRequest gives: class X from SEMANTIC, then service S,
    // then request RQ_S.
    VService* pService = result.doc->Variants().at(0)->FindService(L"X.S.RQ_S");
    ASSERT_NE(pService, nullptr);
    EXPECT_EQ(RequestText(*pService), c.bytes);
    if (c.warning.empty()) {
        EXPECT_THAT(result.warnings, IsEmpty());
    } else {
        // The size check has to be fatal, because the two checks after it index the first warning.
        ASSERT_EQ(result.warnings.size(), 1u);
        EXPECT_THAT(result.warnings[0], HasSubstr("ecu.odx-d: warning: request \"RQ_S\": parameter "));
        EXPECT_THAT(result.warnings[0], HasSubstr(c.warning));
    }
}

// Seven bits from bit 0 of byte 1, which leaves bit 7 of that byte free for the Suppress constant.
// The value 3 alone gives 03; with Suppress set the byte is 0x80 | 0x03, or 83.
const std::string kSubFunction = Coded("SubFunction", 1, "0", 7, "3");

// How some rows come out: 0xABC at bit 4 of a two-byte field is AB C0, and the 5 in the low four
// bits of the last byte makes it AB C5. In four bits -2 is 1110, which moved up by two is 0x38.
// Clash takes bits 6 and 7, but the sub-function already holds bits 0 to 6, so byte 1 and the Next
// constant behind it are both dropped. A physical 21 with factor 4 would need the coded value
// 5.25, and 70000 is beyond the 65535 that 16 bits can hold.
INSTANTIATE_TEST_SUITE_P(
    Packed, VRequestBytesTest,
    ::testing::Values(
        VRequestCase{"sub-function beside a clear suppress bit",
                     Sid("16") + kSubFunction + Coded("Suppress", 1, "7", 1, "0"), L"10 03", ""},
        VRequestCase{"sub-function beside a set suppress bit",
                     Sid("16") + Coded("Suppress", 1, "7", 1, "1") + kSubFunction, L"10 83", ""},
        VRequestCase{"a byte filled in part keeps its other bits 0", Sid("16") + Coded("Suppress", 1, "7", 1, "1"),
                     L"10 80", ""},
        VRequestCase{"bits counted from the last byte of a big-endian field",
                     Sid("0x31") + Coded("High", 1, "4", 12, "0xABC") + Coded("Low", 2, "0", 4, "5"), L"31 AB C5", ""},
        VRequestCase{"a little-endian field", Sid("0x22") + Coded("DID", 1, "", 16, "0x1234", "A_UINT32", "false"),
                     L"22 34 12", ""},
        VRequestCase{"a negative constant in its own bits", Sid("0x31") + Coded("Offset", 1, "2", 4, "-2", "A_INT32"),
                     L"31 38", ""},
        VRequestCase{"a byte no constant touches ends the bytes", Sid("0x10") + Coded("Late", 2, "", 8, "1"), L"10",
                     ""},
        VRequestCase{"overlapping constants end the bytes before the later one",
                     Sid("0x10") + kSubFunction + Coded("Clash", 1, "6", 2, "1") + Coded("Next", 2, "", 8, "1"), L"10",
                     "\"Clash\" overlaps the bits of an earlier constant; the request bytes end before byte 1"},
        VRequestCase{"a constant of a type the bytes do not code",
                     Sid("0x10") + Coded("Text", 1, "", 8, "A", "A_ASCIISTRING") + Coded("Next", 2, "", 8, "1"), L"10",
                     "\"Text\" has BASE-DATA-TYPE \"A_ASCIISTRING\""},
        VRequestCase{"a PHYS-CONST with an identical compu method", Sid("0x2E") + PhysConst("IDENTICAL").param,
                     L"2E F1 90", "", PhysConst("IDENTICAL").dop},
        // physical = (offset + factor * coded) / denominator, inverted
        VRequestCase{"a linear PHYS-CONST codes the inverse", Sid("0x2F") + PhysConst("LINEAR", "20", {"0", "4"}).param,
                     L"2F 00 05", "", PhysConst("LINEAR", "20", {"0", "4"}).dop},
        VRequestCase{"a linear PHYS-CONST with an offset",
                     Sid("0x2E") + PhysConst("LINEAR", "61840", {"10", "2"}).param, L"2E 78 C3", "",
                     PhysConst("LINEAR", "61840", {"10", "2"}).dop},
        VRequestCase{"a linear PHYS-CONST of decimals and a denominator",
                     Sid("0x2E") + PhysConst("LINEAR", "2.5", {"0.5", "0.25", "2"}).param, L"2E 00 12", "",
                     PhysConst("LINEAR", "2.5", {"0.5", "0.25", "2"}).dop},
        VRequestCase{"a linear PHYS-CONST without a whole coded value",
                     Sid("0x2F") + PhysConst("LINEAR", "21", {"0", "4"}).param, L"2F",
                     "\"DID\" is a PHYS-CONST whose DATA-OBJECT-PROP \"DidDop\" has a LINEAR COMPU-METHOD that gives "
                     "no whole coded value for \"21\"",
                     PhysConst("LINEAR", "21", {"0", "4"}).dop},
        VRequestCase{"a linear PHYS-CONST whose coded value does not fit",
                     Sid("0x2F") + PhysConst("LINEAR", "70000", {"0", "1"}).param, L"2F",
                     "has a LINEAR COMPU-METHOD that gives the coded value 70000, which does not fit its 16 bits",
                     PhysConst("LINEAR", "70000", {"0", "1"}).dop},
        VRequestCase{
            "a PHYS-CONST with another compu method", Sid("0x2E") + PhysConst("TEXTTABLE").param, L"2E",
            "\"DID\" is a PHYS-CONST whose DATA-OBJECT-PROP \"DidDop\" has COMPU-METHOD CATEGORY \"TEXTTABLE\"",
            PhysConst("TEXTTABLE").dop}),
    NCaseName::VFromWhat());

// Two session services that differ only in the sub-function's bits are two
// protocol services, not one.
TEST(RequestBytes, ServicesDifferingInPackedBitsKeepProtocolServicesOfTheirOwn) {
    // The two constants of byte 1 pack to 0x83, so the request is 10 83.
    const VLoadResult result =
        LoadEcuDocText(OneRequest(Sid("16") + kSubFunction + Coded("Suppress", 1, "7", 1, "1")), "ecu.odx-d");
    ASSERT_NE(result.doc, nullptr) << result.error;
    // The id of the protocol service spells out the request bytes.
    EXPECT_NE(result.doc->FindProtocolService(L"Req_10_83"), nullptr);
    // An id made from the first byte alone would be shared by every service with this identifier,
    // whatever its sub-function.
    EXPECT_EQ(result.doc->FindProtocolService(L"Req_10"), nullptr);
}

// --- a package of two ECUs ----------------------------------------------------

std::string TwoEcuFile(const std::string& name) {
    // The files are read from the source tree through a path fixed at build time, so the test does
    // not depend on the working directory.
    return NTestEnvironment::ReadFile(std::string(LUMIVAR_SOURCE_DIR) + "/tests/model/odx/two-ecus/" + name);
}

// The engine and the brake ECU, each with a chart "Session", beside the
// protocol both inherit; `order` lists the members by file name.
std::string TwoEcus(const std::vector<std::string>& order) {
    // Members are put under odx/, and that folder is part of the name in messages: a warning about
    // the engine file starts with "two.pdx/odx/engine.odx-d". Tests that build their archive
    // directly leave the folder out and expect "two.pdx/engine.odx-d".
    std::vector<std::pair<std::string, std::string>> members{{"index.xml", "<CATALOG/>"}};
    for (const std::string& name : order) {
        members.emplace_back("odx/" + name, TwoEcuFile(name));
    }
    return NTestEnvironment::BuildZip(members);
}

// GoogleTest builds a new fixture for each test, so the package is loaded afresh each time and a
// test cannot see what another one did to the document.
class VTwoEcuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The member order matters to the tests: groups are listed in the order of the files,
        // hence Engine before Brake in the expectations.
        mResult = LoadEcuDocText(TwoEcus({"uds-protocol.odx-d", "engine.odx-d", "brake.odx-d"}), "two.pdx");
        ASSERT_NE(mResult.doc, nullptr) << mResult.error;
        mpEngine = mResult.doc->FindVariant(L"Engine");
        mpRear = mResult.doc->FindVariant(L"BrakeRear");
        mpEngineSession = mResult.doc->FindStateGroup(L"Engine.Session");
        mpBrakeSession = mResult.doc->FindStateGroup(L"Brake.Session");
        mpRearSession = mResult.doc->FindStateGroup(L"BrakeRear.Session");
        // A fatal failure in SetUp keeps the test body from running, so the tests can dereference
        // these five pointers without checks of their own.
        ASSERT_TRUE(mpEngine && mpRear && mpEngineSession && mpBrakeSession && mpRearSession);
    }

    // The key has to name an existing service, since the result is a reference. The check is an
    // EXPECT because the fatal ASSERT macros contain a plain return and do not compile in a
    // function that returns a value.
    VService& Service(const VVariant& variant, const wchar_t* pKey) const {
        VService* pService = variant.FindService(pKey);
        EXPECT_NE(pService, nullptr);
        return *pService;
    }

    // Holds the document that the pointers below point into, so it must not be replaced or reset
    // while they are in use.
    VLoadResult mResult;
    VVariant* mpEngine = nullptr;
    VVariant* mpRear = nullptr;
    VStateGroup* mpEngineSession = nullptr;
    VStateGroup* mpBrakeSession = nullptr;
    VStateGroup* mpRearSession = nullptr;
};

// Charts are never merged: each ECU's groups are qualified by its base
// variant, and the brake's ECU variant, whose own chart hides the base
// variant's, has a group qualified by its own layer. A service of the base
// variant keeps its transitions where the base variant's chart is seen.
TEST_F(VTwoEcuTest, EachEcuHasItsOwnQualifiedStateGroups) {
    // ElementsAre compares the order as well as the contents. The brake file yields two groups,
    // one for its base variant and one for the ECU variant with a chart of its own.
    EXPECT_THAT(GroupIds(*mResult.doc), ElementsAre(L"Engine.Session", L"Brake.Session", L"BrakeRear.Session"));
    EXPECT_THAT(StateIds(*mpEngineSession), ElementsAre(L"Default", L"Extended"));
    EXPECT_THAT(StateIds(*mpBrakeSession), ElementsAre(L"Default", L"Programming"));
    EXPECT_THAT(StateIds(*mpRearSession), ElementsAre(L"Default", L"Safety"));
    EXPECT_STREQ(mpEngineSession->GetName(0), L"Diagnosesitzung");
    VVariant& brake = *mResult.doc->FindVariant(L"Brake");
    EXPECT_THAT(Transitions(Service(brake, L"DATA.WriteCoding.RQ_WriteCoding"), *mpBrakeSession),
                ElementsAre(L"Programming->Default"));
    // The rear variant inherits the service, but the service's transition belongs to the chart
    // hidden there, so nothing is drawn in the rear variant's own group.
    EXPECT_THAT(Transitions(Service(*mpRear, L"DATA.WriteCoding.RQ_WriteCoding"), *mpRearSession), IsEmpty());
    // Hiding a chart affects states only: the inherited request keeps its bytes.
    EXPECT_EQ(RequestText(Service(*mpRear, L"DATA.WriteCoding.RQ_WriteCoding")), L"2E F1 91");
    EXPECT_EQ(RequestText(Service(*mpEngine, L"TESTING.TesterPresent.RQ_TesterPresent")), L"3E 80");
}

// Each variant sees the groups of its own ECU's charts only; a group keeps
// the chart's SHORT-NAME beside its qualified id, and both go through the
// JSON description and back.
TEST_F(VTwoEcuTest, AVariantSeesTheGroupsOfItsOwnEcu) {
    EXPECT_THAT(SeenGroupIds(*mpEngine), ElementsAre(L"Engine.Session"));
    EXPECT_THAT(SeenGroupIds(*mpRear), ElementsAre(L"BrakeRear.Session"));
    EXPECT_FALSE(mpEngine->SeesStateGroup(*mpBrakeSession));
    // Inheriting from the Brake base variant is not enough to see its group, because the rear
    // variant's own Session chart takes its place.
    EXPECT_FALSE(mpRear->SeesStateGroup(*mpBrakeSession));
    EXPECT_TRUE(mpRear->SeesStateGroup(*mpRearSession));
    EXPECT_EQ(mpEngineSession->SourceName(), L"Session");

    // Everything the package contributed has to survive in the JSON form, including which variant
    // sees which group, which could not be recovered from the qualified ids alone once the charts
    // are gone.
    const VLoadResult again = LoadEcuDocText(WriteEcuDocJson(*mResult.doc), "two.json");
    ASSERT_NE(again.doc, nullptr) << again.error;
    EXPECT_THAT(SeenGroupIds(*again.doc->FindVariant(L"Engine")), ElementsAre(L"Engine.Session"));
    EXPECT_EQ(again.doc->FindStateGroup(L"Brake.Session")->SourceName(), L"Session");
    // Writing the reloaded document must give the same text again, which also catches losses in
    // parts that the checks above do not look at.
    EXPECT_EQ(WriteEcuDocJson(*again.doc), WriteEcuDocJson(*mResult.doc));
}

// The ids depend neither on the members' order nor on which ECUs share a
// chart's name.
TEST_F(VTwoEcuTest, GroupIdsDoNotDependOnTheMembersOrder) {
    // The same three members in the opposite order: the list of groups follows the files, while
    // the ids and the states behind them stay as they were.
    const VLoadResult reversed =
        LoadEcuDocText(TwoEcus({"brake.odx-d", "engine.odx-d", "uds-protocol.odx-d"}), "two.pdx");
    ASSERT_NE(reversed.doc, nullptr) << reversed.error;
    EXPECT_THAT(GroupIds(*reversed.doc), ElementsAre(L"Brake.Session", L"BrakeRear.Session", L"Engine.Session"));
    // Both ECUs have a chart of the same SHORT-NAME, so the states are checked too: the right id
    // with the other ECU's states would otherwise pass.
    EXPECT_THAT(StateIds(*reversed.doc->FindStateGroup(L"Engine.Session")), ElementsAre(L"Default", L"Extended"));

    // One ECU alone keeps the plain id.
    const VLoadResult engine = LoadEcuDocText(TwoEcus({"uds-protocol.odx-d", "engine.odx-d"}), "engine.pdx");
    ASSERT_NE(engine.doc, nullptr) << engine.error;
    EXPECT_THAT(GroupIds(*engine.doc), ElementsAre(L"Session"));
}

// What no ECU's variants see is passed over, and said so: a chart in a
// layer none inherits, a transition of another ECU's chart.
TEST(OdxEcus, WhatBelongsToNoEcuOfTheVariantIsAWarning) {
    std::string brake = TwoEcuFile("brake.odx-d");
    // A length of 0 makes replace an insertion in front of the marker. The marker includes its
    // indentation, so the text has to match the file exactly; if it is not found, replace throws
    // std::out_of_range instead of leaving the file unchanged.
    brake.replace(
        brake.find("    <BASE-VARIANTS>"), 0,
        "    <FUNCTIONAL-GROUPS><FUNCTIONAL-GROUP ID=\"FG_Extras\"><SHORT-NAME>Extras</SHORT-NAME>"
        "<STATE-CHARTS><STATE-CHART ID=\"SC_Orphan\"><SHORT-NAME>Orphan</SHORT-NAME>"
        "<START-STATE-SNREF SHORT-NAME=\"Alone\"/><STATES><STATE ID=\"S_Alone\"><SHORT-NAME>Alone</SHORT-NAME>"
        "</STATE></STATES></STATE-CHART></STATE-CHARTS></FUNCTIONAL-GROUP></FUNCTIONAL-GROUPS>\n");
    std::string engine = TwoEcuFile("engine.odx-d");
    const std::string own = "<STATE-TRANSITION-REF ID-REF=\"ST_DefaultExtended\"/>";
    // The second reference goes right behind the engine's own one and so belongs to the same
    // service. It needs a DOCREF because the transition it names is in the brake container, not in
    // the engine's.
    engine.replace(engine.find(own) + own.size(), 0,
                   "<STATE-TRANSITION-REF ID-REF=\"ST_DefaultProgramming\" DOCREF=\"BrakeContainer\" "
                   "DOCTYPE=\"CONTAINER\"/>");
    // This archive has neither an index.xml nor an odx/ folder, and the member names in the
    // expected warnings follow from that.
    const VLoadResult result =
        LoadEcuDocText(NTestEnvironment::BuildZip({{"uds.odx-d", TwoEcuFile("uds-protocol.odx-d")},
                                                   {"engine.odx-d", engine},
                                                   {"brake.odx-d", brake}}),
                       "two.pdx");
    ASSERT_NE(result.doc, nullptr) << result.error;
    // The orphan chart yields no group, so the list is the same as for the unchanged package.
    EXPECT_THAT(GroupIds(*result.doc), ElementsAre(L"Engine.Session", L"Brake.Session", L"BrakeRear.Session"));
    VVariant* pEngine = result.doc->FindVariant(L"Engine");
    ASSERT_NE(pEngine, nullptr);
    VService* pStart = pEngine->FindService(L"SESSION.StartExtended.RQ_StartExtended");
    ASSERT_NE(pStart, nullptr);
    // The foreign transition is dropped on its own; the engine's transition beside it stays.
    EXPECT_THAT(Transitions(*pStart, *result.doc->FindStateGroup(L"Engine.Session")),
                ElementsAre(L"Default->Extended"));
    // A superset is enough here because the engine file gives other warnings as well, such as the
    // one about the condition in FlashJob.
    EXPECT_THAT(result.warnings,
                ::testing::IsSupersetOf(
                    {std::string("two.pdx/brake.odx-d: warning: chart \"Orphan\" of layer \"Extras\" is passed over: "
                                 "no variant inherits the layer, so it belongs to none of the ECUs"),
                     std::string("two.pdx/engine.odx-d: warning: service \"StartExtended\" of layer \"Engine\": "
                                 "transition \"DefaultToProgramming\" is passed over for ECU \"Engine\": its chart is "
                                 "in a layer that ECU does not inherit")}));
}

// Jobs that change or need states are services of their layer, each with a
// protocol service of its own without bytes; a job that does neither is not
// drawn.
TEST_F(VTwoEcuTest, JobsWithTransitionsAreServicesOfTheirOwn) {
    // A job has no request to take a name from, so its key ends in the fixed part "Job" where a
    // service has the name of its request.
    EXPECT_THAT(Keys(*mpEngine),
                ElementsAre(L"TESTING.TesterPresent.RQ_TesterPresent", L"SESSION.StartExtended.RQ_StartExtended",
                            L"SESSION.StartExtendedQuiet.RQ_StartExtendedQuiet", L"FLASH.FlashJob.Job",
                            L"FLASH.ResetJob.Job"));
    VService& flash = Service(*mpEngine, L"FLASH.FlashJob.Job");
    VService& reset = Service(*mpEngine, L"FLASH.ResetJob.Job");
    EXPECT_THAT(Transitions(flash, *mpEngineSession), ElementsAre(L"Extended->Default"));
    // A transition back to the same state counts as one: it is what makes ResetJob a service at
    // all.
    EXPECT_THAT(Transitions(reset, *mpEngineSession), ElementsAre(L"Default->Default"));
    EXPECT_STREQ(flash.DiagInstance().GetName(0), L"Flash software");
    VProtocolService& flashProtocol = flash.DiagClassServiceTemplate().ProtocolService();
    // Both requests are empty, so comparing bytes would take the two jobs for the same protocol
    // service. The addresses are compared to show that they are kept apart.
    EXPECT_NE(&flashProtocol, &reset.DiagClassServiceTemplate().ProtocolService());
    EXPECT_TRUE(flashProtocol.Request().empty());
    EXPECT_EQ(RequestText(flash), L"");
    // The job's precondition still takes effect: the state manager allows the job in Extended, the
    // state its transition starts from.
    EXPECT_TRUE(
        flash.Transitions().StateManager(*mpEngineSession).MayBeExecuted(*mpEngineSession->States().Find(L"Extended")));
    EXPECT_EQ(RequestText(Service(*mpEngine, L"SESSION.StartExtended.RQ_StartExtended")), L"10 03");
    // The quiet form differs from the one above only in bit 7 of the second byte, 0x03 against
    // 0x83, and still has to be a service of its own.
    EXPECT_EQ(RequestText(Service(*mpEngine, L"SESSION.StartExtendedQuiet.RQ_StartExtendedQuiet")), L"10 83");
}

// The condition on the job's precondition is passed over, and said so.
TEST_F(VTwoEcuTest, AConditionOnAPreconditionIsAWarning) {
    // Contains leaves room for further warnings from the three files, but the text of this one has
    // to match in full, including the parameter and value of the dropped condition.
    EXPECT_THAT(mResult.warnings,
                ::testing::Contains("two.pdx/odx/engine.odx-d: warning: job \"FlashJob\" of layer \"Engine\": the "
                                    "condition on precondition state \"Extended\" (parameter \"Force\" = \"1\") is "
                                    "passed over; the drawing takes the precondition as unconditional"));
}

// --- languages -----------------------------------------------------------------

// "ID NAME TAG" of each language, the default marked with "*".
std::vector<std::wstring> LanguageTexts(const VEcuDoc& doc) {
    std::vector<std::wstring> texts;
    for (const auto& pLanguage : doc.Languages().All()) {
        // The default is recognised by its address, so it is marked only if GetDefault refers to
        // an element of this very list. A German default reads "1031 Deutsch de-DE*".
        texts.push_back(std::to_wstring(pLanguage->Id()) + L" " + pLanguage->Name() + L" " + pLanguage->Tag() +
                        (pLanguage.get() == &doc.Languages().GetDefault() ? L"*" : L""));
    }
    return texts;
}

// An ECU whose own container is German, beside a protocol in English: the
// ECU's language is the default, whichever member comes first; the JSON
// form keeps the tags.
TEST(OdxLanguages, TheDefaultIsTheVariantsOwnContainersLanguage) {
    for (const std::vector<std::string>& order : {std::vector<std::string>{"uds-protocol.odx-d", "engine.odx-d"},
                                                  std::vector<std::string>{"engine.odx-d", "uds-protocol.odx-d"}}) {
        const VLoadResult result = LoadEcuDocText(TwoEcus(order), "engine.pdx");
        ASSERT_NE(result.doc, nullptr) << result.error;
        // Written for the order with the protocol first. The list follows the members, so the
        // other order swaps the two entries, and the star moves along with the German one: the
        // choice of default does not depend on the position.
        std::vector<std::wstring> expected{L"1033 English en-US", L"1031 Deutsch de-DE*"};
        if (order[0] == "engine.odx-d") {
            std::swap(expected[0], expected[1]);
        }
        EXPECT_EQ(LanguageTexts(*result.doc), expected);

        // The order, the tags and the default all have to come back from the JSON form, because
        // the same expected list is used again.
        const VLoadResult again = LoadEcuDocText(WriteEcuDocJson(*result.doc), "engine.json");
        ASSERT_NE(again.doc, nullptr) << again.error;
        EXPECT_EQ(LanguageTexts(*again.doc), expected);
    }
    // Without a language of its own the protocol's is taken; without any, en-US.
    const VLoadResult brake = LoadEcuDocText(TwoEcus({"brake.odx-d", "uds-protocol.odx-d"}), "brake.pdx");
    ASSERT_NE(brake.doc, nullptr) << brake.error;
    // ElementsAre also checks the number of entries: the brake file must not add a language of its
    // own.
    EXPECT_THAT(LanguageTexts(*brake.doc), ElementsAre(L"1033 English en-US*"));
    const VLoadResult none = LoadEcuDocText(OneRequest(""), "ecu.odx-d");
    ASSERT_NE(none.doc, nullptr) << none.error;
    EXPECT_THAT(LanguageTexts(*none.doc), ElementsAre(L"1033 English en-US*"));
}

// Two members hold a container of the name a DOCREF gives: which one it
// means cannot be told, so the package is refused naming both.
TEST(OdxPackageReferences, ADocrefToANameTwoMembersHoldIsRefused) {
    // The same text is used for two members, so both hold a container with the SHORT-NAME
    // UdsContainer. The engine's member stands between them, so neither the first nor the nearest
    // one may be picked silently.
    const std::string protocol = TwoEcuFile("uds-protocol.odx-d");
    const VLoadResult result = LoadEcuDocText(NTestEnvironment::BuildZip({{"a.odx-d", protocol},
                                                                          {"engine.odx-d", TwoEcuFile("engine.odx-d")},
                                                                          {"b.odx-d", protocol}}),
                                              "two.pdx");
    EXPECT_EQ(result.doc, nullptr);
    // The message leads to the reference itself: the member, the path down to the element with the
    // ids on the way, and then both candidates.
    EXPECT_EQ(result.error,
              "two.pdx/engine.odx-d: /ODX/DIAG-LAYER-CONTAINER[@ID='DLC_Engine']/BASE-VARIANTS/"
              "BASE-VARIANT[@ID='BV_Engine']/PARENT-REFS/PARENT-REF: DOCREF \"UdsContainer\" is ambiguous: "
              "two.pdx/a.odx-d and two.pdx/b.odx-d both hold a container or layer of that SHORT-NAME");
}

// --- text the parser would read wrong ------------------------------------------

struct VTextCase {
    const char* what;
    std::string text;
    // Starts with line and column, both counted from 1, followed by the message.
    std::string error;  // follows "bad.odx-d:"
};

// Prints the description instead of the row's raw content, which for some rows is ill-formed UTF-8
// or full of zero bytes.
void PrintTo(const VTextCase& row, std::ostream* pOut) {
    *pOut << row.what;
}

// UTF-16LE with its byte-order mark, of ASCII text.
std::string Utf16(const std::string& ascii) {
    // The mark FF FE announces the low byte first, so each character is followed by its zero high
    // byte. That holds for ASCII only; a byte above 0x7F would come out as a Latin-1 character.
    std::string text = "\xFF\xFE";
    for (const char c : ascii) {
        text += c;
        // Has to be a character: appending the literal "\0" would add nothing, since it reads as
        // an empty C string.
        text += '\0';
    }
    return text;
}

class VOdxTextTest : public ::testing::TestWithParam<VTextCase> {};

// The whole message is compared, so a position that is off by one fails as surely as a wrong
// reason.
TEST_P(VOdxTextTest, IsRefusedAtItsLineAndColumn) {
    const VLoadResult result = LoadEcuDocText(GetParam().text, "bad.odx-d");
    EXPECT_EQ(result.doc, nullptr);
    EXPECT_EQ(result.error, "bad.odx-d:" + GetParam().error);
}

// Kept apart from the "malformed XML" messages because a document that declares entities can be
// well formed; it is refused because the reader would not replace them.
const std::string kEntityMessage = "the document type declaration declares entities, which this reader does not expand";

// Columns count characters, not bytes: in the sequence cut short, the five characters of <ODX> and
// the two-byte C3 A4 come first, so E2 stands in column 7 although it is the eighth byte. The
// UTF-16 row likewise counts characters after conversion. ED A0 80 is the UTF-8 pattern for
// U+D800, a surrogate, and is refused just like the reference &#xD800;. C3 needs a continuation
// byte, which "(" is not.
INSTANTIATE_TEST_SUITE_P(
    Refused, VOdxTextTest,
    ::testing::Values(
        VTextCase{"ill-formed UTF-8 in a text", "<?xml version=\"1.0\"?>\n<ODX>\n<X>a\xC3(</X>\n</ODX>\n",
                  "3:5: malformed XML: ill-formed UTF-8 byte \\xC3"},
        VTextCase{"an encoded surrogate in an attribute", "<ODX>\n<X A=\"\xED\xA0\x80\"/></ODX>",
                  "2:7: malformed XML: ill-formed UTF-8 byte \\xED"},
        VTextCase{"a sequence cut short at the end", "<ODX>\xC3\xA4\xE2\x82",
                  "1:7: malformed XML: ill-formed UTF-8 byte \\xE2"},
        VTextCase{"ill-formed UTF-8 in a comment", "<ODX><!-- \xFF --></ODX>",
                  "1:11: malformed XML: ill-formed UTF-8 byte \\xFF"},
        VTextCase{"a reference to NUL in a text", "<ODX>\n  <X>a&#0;b</X>\n</ODX>",
                  "2:7: malformed XML: &#0; refers to a character XML does not allow"},
        VTextCase{"a hex reference to NUL in an attribute", "<ODX A=\"&#x000;\"/>",
                  "1:9: malformed XML: &#x000; refers to a character XML does not allow"},
        VTextCase{"a reference to a surrogate", "<ODX>&#xD800;</ODX>",
                  "1:6: malformed XML: &#xD800; refers to a character XML does not allow"},
        VTextCase{"a reference to NUL in UTF-16", Utf16("<ODX>\n&#0;</ODX>"),
                  "2:1: malformed XML: &#0; refers to a character XML does not allow"},
        VTextCase{"entities declared in the document type",
                  "<?xml version=\"1.0\"?>\n<!DOCTYPE ODX [\n  <!ENTITY brand \"Door\">\n]>\n<ODX>&brand;</ODX>",
                  "3:3: " + kEntityMessage},
        VTextCase{"an entity never declared", "<ODX>\n<X>&nbsp;</X></ODX>",
                  "2:4: malformed XML: the entity &nbsp; is not declared"}),
    NCaseName::VFromWhat());

// What looks like those but is read right loads: Latin-1 the parser
// converts, references inside CDATA, the predefined entities, a lone "&".
TEST(OdxText, TextReadRightLoads) {
    // Puts the text into the LONG-NAME of the single variant and returns the name the loaded
    // document gives it. A failed load returns an empty string after recording the error, so the
    // comparison fails without touching a missing document.
    const auto nameOf = [](const std::string& longName, const std::string& encoding) {
        std::string text = OneRequest("", "<LONG-NAME>" + longName + "</LONG-NAME>");
        // Replaces the first "UTF-8", the one in the XML declaration. The 5 is the length of that
        // word; the new name may be longer.
        text.replace(text.find("UTF-8"), 5, encoding);
        const VLoadResult result = LoadEcuDocText(text, "ecu.odx-d");
        EXPECT_EQ(result.error, "") << longName;
        return result.doc ? std::wstring(result.doc->Variants().at(0)->GetName(0)) : std::wstring();
    };
    // The byte FC is a letter in ISO-8859-1 but ill-formed in UTF-8, so this shows that the check
    // of the bytes respects the declared encoding.
    EXPECT_EQ(nameOf("T\xFCr", "ISO-8859-1"), L"T\u00FCr");
    // Inside CDATA "&#0;" is five ordinary characters, not a reference, and has to come back
    // unchanged.
    EXPECT_EQ(nameOf("<![CDATA[a&#0;b]]>", "UTF-8"), L"a&#0;b");
    // Decimal 228 is E4 and the hex form gives U+20AC. The comment contributes nothing to the
    // name, and the reference to NUL inside it must not be reported.
    EXPECT_EQ(nameOf("&amp;&#228;&#x20AC;<!-- &#0; -->", "UTF-8"), L"&\u00E4\u20AC");
    // An ampersand followed by a space begins no reference, even though a semicolon comes later in
    // the text.
    EXPECT_EQ(nameOf("R & D; C", "UTF-8"), L"R & D; C");
}

// The example packages of a public ODX library (outside data, in
// ../shared/data/odx/ beside the repository). The expected view is written
// from the files: the base variant's services name transitions of charts
// that only ECU variants define; in the modified package two ECU variants
// define those charts with the same IDs, and each sees its own.
TEST(OdxExamplePackages, LoadWithTheChartsTheirVariantsDefine) {
    const std::string dir = std::string(LUMIVAR_SOURCE_DIR) + "/../shared/data/odx/";
    // The data is not part of the repository, so its absence skips the test instead of failing it.
    // One file stands for both: if only the modified package is missing, the test fails at its
    // load.
    if (!std::filesystem::exists(dir + "somersault.pdx")) {
        GTEST_SKIP() << "the example packages are not in " << dir;
    }
    struct VVariantView {
        const wchar_t* variant;
        // The order matters: below, the first entry is looked up as the annoyed chart and the
        // second as the angry one.
        std::vector<std::wstring> groups;  // seen, the annoyed chart first
    };
    struct VCase {
        const char* file;
        // All groups of the document in their order, whichever variant sees them.
        std::vector<std::wstring> groups;
        std::vector<VVariantView> variants;
    };
    const std::vector<std::wstring> plain{L"annoyed_chart", L"angry_chart"};
    // The charts of this variant share their names with the plain ones, so their ids carry the
    // variant's name in front.
    const std::vector<std::wstring> young{L"somersault_young.annoyed_chart", L"somersault_young.angry_chart"};
    const VCase cases[] = {
        {"somersault.pdx",
         plain,
         {{L"somersault_base_variant", plain}, {L"somersault_lazy", plain}, {L"somersault_assiduous", plain}}},
        {"somersault_modified.pdx",
         {L"annoyed_chart", L"angry_chart", L"somersault_young.annoyed_chart", L"somersault_young.angry_chart"},
         {{L"somersault_base_variant", plain},
          {L"somersault_lazy", plain},
          {L"somersault_assiduous", plain},
          {L"somersault_young", young}}},
    };
    for (const VCase& row : cases) {
        SCOPED_TRACE(row.file);
        const VLoadResult result = LoadEcuDocFile(dir + row.file);
        ASSERT_NE(result.doc, nullptr) << result.error;
        EXPECT_EQ(GroupIds(*result.doc), row.groups);
        // The loop below looks only at the variants the row lists, so the count is what catches an
        // extra one.
        ASSERT_EQ(result.doc->Variants().size(), row.variants.size());
        for (const VVariantView& view : row.variants) {
            // The trace takes narrow text. Converting character by character is enough because the
            // variant names are plain ASCII.
            SCOPED_TRACE(std::string(view.variant, view.variant + std::wcslen(view.variant)));
            VVariant* pVariant = result.doc->FindVariant(view.variant);
            ASSERT_NE(pVariant, nullptr);
            EXPECT_EQ(SeenGroupIds(*pVariant), view.groups);
            // The ids come from the variant's own view, so for somersault_young these are its
            // qualified groups and the checks below run against those.
            VStateGroup& annoyed = *result.doc->FindStateGroup(view.groups[0]);
            VStateGroup& angry = *result.doc->FindStateGroup(view.groups[1]);
            EXPECT_THAT(StateIds(annoyed), ElementsAre(L"in_bed", L"on_street", L"in_park", L"at_lunch"));
            EXPECT_THAT(StateIds(angry), ElementsAre(L"in_bed", L"on_street", L"in_park", L"at_lunch", L"in_hospital"));
            // start_session: get_up, or get_up_to_park when the request asks
            // for backward flips; it runs in bed only.
            VService* pStart = pVariant->FindService(
                std::wstring(L"session.") +
                (std::string(row.file) == "somersault.pdx" ? L"session_start" : L"start_session") + L".start_session");
            ASSERT_NE(pStart, nullptr);
            EXPECT_EQ(RequestText(*pStart), L"10 00");
            EXPECT_THAT(Transitions(*pStart, annoyed), ElementsAre(L"in_bed->on_street"));
            // The transition bound to a parameter value is kept apart from the unconditional one:
            // it is listed as an alternative with its condition, and Transitions above does not
            // contain it.
            EXPECT_THAT(Alternatives(*pStart, annoyed),
                        ElementsAre(L"in_bed->in_park if can_do_backward_flips = true"));
            EXPECT_THAT(Transitions(*pStart, angry), ElementsAre(L"in_bed->on_street"));
            // The one precondition has to hold in both charts, as each group has a state manager
            // of its own for the service.
            for (VStateGroup* pGroup : {&annoyed, &angry}) {
                const VStateManager& manager = pStart->Transitions().StateManager(*pGroup);
                // Fatal, because the next line reads the first entry.
                ASSERT_EQ(manager.Preconditions().size(), 1u);
                EXPECT_EQ(manager.Preconditions()[0]->Id(), L"in_bed");
            }
        }
    }
}

}  // namespace
