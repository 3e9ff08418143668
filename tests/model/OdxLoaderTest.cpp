// ODX files and PDX packages: the document the door module fixture gives,
// packages built here, and a table of bad files each refused with one line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "model/EcuDocLoader.h"
#include "model/EcuDocWriter.h"
#include "tests/model/CaseName.h"
#include "tests/model/DocumentText.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ZipBuilder.h"

namespace {

using namespace Kelmar;
using namespace NDocumentText;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Reads from the source tree through the LUMIVAR_SOURCE_DIR macro, so the tests don't depend on
// the directory they are run from.
std::string Fixture(const std::string& name) {
    return NTestEnvironment::ReadFile(std::string(LUMIVAR_SOURCE_DIR) + "/tests/model/odx/" + name);
}

// The text with its one occurrence of `from` replaced.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    // If `from` is missing, `at` is npos and `at + 1` wraps to 0, so the second search scans the
    // whole text again, finds nothing and passes. A missing text therefore gives one failure, not
    // two.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // A second occurrence fails the test, because only the first is replaced and the row would
    // then not change all it seems to change. Searching from `at + 1` rather than from past the
    // match also finds an overlapping one.
    EXPECT_EQ(text.find(from, at + 1), std::string::npos) << "more than one " << from;
    // Both checks are EXPECTs, so after a failure the caller still gets a text: the unchanged one
    // when nothing was found.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Loads the door module fixture anew for each test, so a test that changes the document can't
// affect another. An ASSERT that fails in SetUp keeps the test body from running, so the bodies
// use the pointers below without checking them again.
class VDoorTest : public ::testing::Test {
protected:
    void SetUp() override {
        mResult = LoadEcuDocText(Fixture("door.odx-d"), "door.odx-d");
        ASSERT_EQ(mResult.error, "");
        ASSERT_NE(mResult.doc, nullptr);
        // The raw pointers from here on point into the document that mResult owns. They stay valid
        // only as long as mResult.doc is neither reset nor replaced.
        mpDoc = mResult.doc.get();
        mpBase = mpDoc->FindVariant(L"DoorBase");
        mpFront = mpDoc->FindVariant(L"DoorFront");
        mpSession = mpDoc->FindStateGroup(L"Session");
        // The ECU variant's chart can only be looked up by its qualified id. The plain "Session"
        // gives the base variant's chart, so the two pointers must not be swapped.
        mpFrontSession = mpDoc->FindStateGroup(L"DoorFront.Session");
        mpSecurity = mpDoc->FindStateGroup(L"SecurityAccess");
        ASSERT_TRUE(mpBase && mpFront && mpSession && mpFrontSession && mpSecurity);
    }

    // The key must be one the variant has, since the result is returned by reference. The check is
    // an EXPECT because the ASSERT macros of GoogleTest return without a value and so can't be
    // used in a function that returns one.
    VService& Service(const VVariant& variant, const wchar_t* pKey) const {
        VService* pService = variant.FindService(pKey);
        EXPECT_NE(pService, nullptr) << Narrow(pKey);
        return *pService;
    }
    // Narrows each wide character to one char, which keeps the text only when it is ASCII, as the
    // service keys here are. It serves failure messages, not comparisons.
    static std::string Narrow(const wchar_t* pText) { return std::string(pText, pText + std::wcslen(pText)); }

    // Owns the document that the pointers below refer to, and keeps the warnings of the load,
    // which several tests check.
    VLoadResult mResult;
    VEcuDoc* mpDoc = nullptr;
    VVariant* mpBase = nullptr;
    VVariant* mpFront = nullptr;
    VStateGroup* mpSession = nullptr;
    VStateGroup* mpFrontSession = nullptr;
    VStateGroup* mpSecurity = nullptr;
};

TEST_F(VDoorTest, VariantsAreTheBaseAndEcuVariantsNamedByLongName) {
    // The fixture also holds a protocol layer, PR_UDS. It gives its services to the variants but
    // is not a variant itself, so the count is 2 and not 3.
    ASSERT_EQ(mpDoc->Variants().size(), 2u);
    // Compares addresses: the variant found by name must be the very object in the list, with the
    // base variant ahead of the ECU variant that inherits from it.
    EXPECT_EQ(mpDoc->Variants()[0].get(), mpBase);
    EXPECT_STREQ(mpBase->GetName(0), L"Door module");
    EXPECT_STREQ(mpFront->GetName(0), L"Front door module");
    ASSERT_EQ(mpDoc->Languages().All().size(), 1u);
    EXPECT_EQ(mpDoc->Languages().GetDefault().Id(), 1031u);
}

// The ECU variant's own chart of a SHORT-NAME hides the base variant's: each
// is a group of its own, the start state first, the others in document
// order; the one more variants see keeps the plain id, the other is
// qualified by its layer. Each variant sees its own charts and those it
// inherits.
TEST_F(VDoorTest, EachVariantSeesTheChartsItDefinesOrInherits) {
    // Two charts named Session, one per layer, and one SecurityAccess chart that both variants
    // share make three groups.
    ASSERT_EQ(mpDoc->StateGroups().size(), 3u);
    EXPECT_THAT(StateIds(*mpSession), ElementsAre(L"Default", L"Programming", L"Extended"));
    EXPECT_THAT(StateIds(*mpFrontSession), ElementsAre(L"Default", L"Extended", L"Safety"));
    EXPECT_THAT(StateIds(*mpSecurity), ElementsAre(L"Locked", L"SeedSent", L"Unlocked"));
    EXPECT_STREQ(mpSession->GetName(0), L"Diagnostic session");
    // The qualification changes only the id. The source name stays the SHORT-NAME of the file, so
    // "DoorFront.Session" still reports "Session".
    EXPECT_EQ(mpFrontSession->SourceName(), L"Session");
    EXPECT_STREQ(mpSecurity->GetName(0), L"SecurityAccess");
    EXPECT_STREQ(mpFrontSession->States().Find(L"Safety")->GetName(0), L"Safety session");
    // Each Session chart is seen by just one variant here, so the count of viewers doesn't decide
    // the id. The plain one goes to the chart of the base variant, which comes first in the
    // document.
    EXPECT_THAT(SeenGroupIds(*mpBase), ElementsAre(L"Session", L"SecurityAccess"));
    EXPECT_THAT(SeenGroupIds(*mpFront), ElementsAre(L"SecurityAccess", L"DoorFront.Session"));
}

// The ECU variant sees the protocol's and the base variant's services, less
// the one it does not inherit, with its own replacing the inherited one.
TEST_F(VDoorTest, InheritanceFollowsParentRefsAndNotInheritedLists) {
    // A key has three parts joined by dots: the class, the service and its request, as in
    // SessionCtrl.StartDefault.RQ_StartDefault. ElementsAre checks the order too: the service
    // taken from the protocol comes before the base variant's own.
    EXPECT_THAT(Keys(*mpBase),
                ElementsAre(L"TESTING.TesterPresent.RQ_TesterPresent", L"SessionCtrl.StartDefault.RQ_StartDefault",
                            L"SessionCtrl.StartExtended.RQ_StartExtended",
                            L"SessionCtrl.StartProgramming.RQ_StartProgramming",
                            L"SessionCtrl.EnterSafety.RQ_EnterSafety", L"Security.RequestSeed.RQ_RequestSeed",
                            L"Security.SendKey.RQ_SendKey", L"DATA.ReadPartNumber.RQ_ReadPartNumber"));
    // Compared with the base variant's list, StartExtended keeps its third place although its
    // request is now RQ_StartExtendedFront, ReadPartNumber is gone, and WindowLift, which has
    // nothing to replace, comes at the end. A change that removed the inherited service and
    // appended the new one would break this order.
    EXPECT_THAT(Keys(*mpFront),
                ElementsAre(L"TESTING.TesterPresent.RQ_TesterPresent", L"SessionCtrl.StartDefault.RQ_StartDefault",
                            L"SessionCtrl.StartExtended.RQ_StartExtendedFront",
                            L"SessionCtrl.StartProgramming.RQ_StartProgramming",
                            L"SessionCtrl.EnterSafety.RQ_EnterSafety", L"Security.RequestSeed.RQ_RequestSeed",
                            L"Security.SendKey.RQ_SendKey", L"Services.WindowLift.RQ_WindowLift"));
    // The key alone shows only that the request changed. The long name shows that the whole
    // service is the ECU variant's, while it still belongs to the session control class.
    VService& own = Service(*mpFront, L"SessionCtrl.StartExtended.RQ_StartExtendedFront");
    EXPECT_STREQ(own.DiagInstance().GetName(0), L"Extended session (front)");
    EXPECT_STREQ(own.DiagInstance().DiagClassTemplate().GetName(0), L"Session control");
    for (const VDiagInstance* pInstance : mpFront->DiagInstances()) {
        EXPECT_TRUE(pInstance->IsActivated());
        // The list hands out const pointers, and the cast is there to call GetStaticValue through
        // them. An instance loaded from ODX has no static value.
        EXPECT_EQ(const_cast<VDiagInstance*>(pInstance)->GetStaticValue(), nullptr);
    }
}

TEST_F(VDoorTest, RequestBytesAreTheLeadingConstantsInByteOrder) {
    // Each text is the run of constant bytes from byte 0 up to the first byte that no constant
    // fills. ReadPartNumber has the constant 22 and then a 16-bit F190, written high byte first,
    // which gives 22 F1 90. EnterSafety has a request, but its run is empty from the start, which
    // is no error.
    const std::map<std::wstring, std::wstring> expected = {
        {L"TESTING.TesterPresent.RQ_TesterPresent", L"3E 80"},
        {L"SessionCtrl.StartExtended.RQ_StartExtended", L"10 03"},  // listed out of order
        {L"DATA.ReadPartNumber.RQ_ReadPartNumber", L"22 F1 90"},    // a 16-bit constant
        {L"Security.SendKey.RQ_SendKey", L"27 02"},                 // stops at a value parameter
        {L"SessionCtrl.EnterSafety.RQ_EnterSafety", L""},           // no constant at byte 0
    };
    for (const auto& [key, request] : expected) {
        EXPECT_EQ(RequestText(Service(*mpBase, key.c_str())), request) << Narrow(key.c_str());
    }
    // The base variant's StartExtended sends 10 03, as the table above says. 10 83 here shows that
    // the replacing service brings its own request and does not keep the inherited bytes.
    EXPECT_EQ(RequestText(Service(*mpFront, L"SessionCtrl.StartExtended.RQ_StartExtendedFront")), L"10 83");
    EXPECT_EQ(RequestText(Service(*mpFront, L"Services.WindowLift.RQ_WindowLift")), L"31 01 FF 00");
}

// A reference lands in the chart that holds what it names, for the variants
// that see that chart; a variant that sees another chart of that name
// passes it over, with a warning.
TEST_F(VDoorTest, TransitionsAndPreconditionsLandInTheirCharts) {
    EXPECT_THAT(Transitions(Service(*mpBase, L"SessionCtrl.StartDefault.RQ_StartDefault"), *mpSession),
                ElementsAre(L"Extended->Default", L"Programming->Default"));
    // The base variant's service names a transition of the ECU variant's
    // chart: the ECU variant takes it, the base variant has its own chart.
    EXPECT_THAT(Transitions(Service(*mpFront, L"SessionCtrl.EnterSafety.RQ_EnterSafety"), *mpFrontSession),
                ElementsAre(L"Extended->Safety"));
    // The base variant's Session chart has no state Safety, so the reference has nowhere to land
    // there. The service stays in the variant, without a transition.
    EXPECT_THAT(Transitions(Service(*mpBase, L"SessionCtrl.EnterSafety.RQ_EnterSafety"), *mpSession), IsEmpty());
    // The service also names DefaultToExtended of the base variant's chart. That one is left out,
    // so only the transition of the chart this variant sees remains.
    EXPECT_THAT(Transitions(Service(*mpFront, L"SessionCtrl.StartExtended.RQ_StartExtendedFront"), *mpFrontSession),
                ElementsAre(L"Safety->Extended"));
    // StartDefault is inherited and its transitions belong to the base variant's chart. They are
    // not carried over by state name, although Default and Extended exist in both charts.
    EXPECT_THAT(Transitions(Service(*mpFront, L"SessionCtrl.StartDefault.RQ_StartDefault"), *mpFrontSession),
                IsEmpty());
    EXPECT_THAT(mResult.warnings,
                Contains("door.odx-d: warning: service \"StartExtended\" of layer \"DoorFront\": transition "
                         "\"DefaultToExtended\" of chart \"Session\" of layer \"DoorBase\" is passed over for variant "
                         "\"DoorFront\", which sees the chart of that name of layer \"DoorFront\""));

    // A service keeps one state manager for each chart, so its preconditions are asked chart by
    // chart. This service needs Extended in the one and Unlocked in the other, and each manager
    // answers for its own chart alone.
    VService& programming = Service(*mpBase, L"SessionCtrl.StartProgramming.RQ_StartProgramming");
    VStateManager& inSession = programming.Transitions().StateManager(*mpSession);
    VStateManager& inSecurity = programming.Transitions().StateManager(*mpSecurity);
    EXPECT_TRUE(inSession.MayBeExecuted(*mpSession->States().Find(L"Extended")));
    EXPECT_FALSE(inSession.MayBeExecuted(*mpSession->States().Find(L"Default")));
    EXPECT_TRUE(inSecurity.MayBeExecuted(*mpSecurity->States().Find(L"Unlocked")));
    EXPECT_FALSE(inSecurity.MayBeExecuted(*mpSecurity->States().Find(L"Locked")));
    // A precondition does not bring a transition with it: the security manager limits when the
    // service may run, but running it moves nothing in that chart.
    EXPECT_TRUE(inSecurity.TransitionList().empty());
}

// Of two transitions from one state chosen by a request parameter, the first
// is the one drawn and the other is kept as its alternative with the
// condition it is taken on. The one warning is the condition on a
// precondition, whose parameter is given by its path.
TEST_F(VDoorTest, ASecondTransitionFromAStateIsItsAlternative) {
    // Both transitions of this service start at SeedSent. The one to Unlocked comes first and is
    // drawn; the one to Locked is taken when KeyValid is 0 and must turn up only among the
    // alternatives.
    VService& sendKey = Service(*mpFront, L"Security.SendKey.RQ_SendKey");
    EXPECT_THAT(Transitions(sendKey, *mpSecurity), ElementsAre(L"SeedSent->Unlocked"));
    EXPECT_THAT(Alternatives(sendKey, *mpSecurity), ElementsAre(L"SeedSent->Locked if KeyValid = 0"));
    // The lookup gives the target state for a source state, and has room for just one. It must be
    // the target of the drawn transition, Unlocked, and not be overwritten by the alternative that
    // is read after it.
    EXPECT_EQ(
        sendKey.Transitions().StateManager(*mpSecurity).GetExecutiveTransition(*mpSecurity->States().Find(L"SeedSent")),
        mpSecurity->States().Find(L"Unlocked"));
    EXPECT_THAT(mResult.warnings,
                Contains("door.odx-d: warning: service \"RequestSeed\" of layer \"DoorBase\": the condition on "
                         "precondition state \"Extended\" (parameter \"Level.Mode\" = \"1\") is passed over; the "
                         "drawing takes the precondition as unconditional"));
    // The condition of the alternative is kept in the document, so nothing is lost and no warning
    // may name it. Only conditions that are passed over are reported.
    for (const std::string& warning : mResult.warnings) {
        EXPECT_THAT(warning, Not(HasSubstr("SeedToLocked")));
    }
}

// The format is told by content: leading blanks and a byte-order mark, or
// UTF-16, still read as ODX whatever the name.
TEST(OdxFormat, IsToldByContent) {
    const std::string text = Fixture("door.odx-d");
    // The byte-order mark of little-endian UTF-16. The loop below writes each char as the low byte
    // followed by a zero high byte, which is correct only while the fixture holds nothing but
    // ASCII.
    std::string utf16 = "\xFF\xFE";
    // The encoding declaration is changed together with the bytes, so that the text doesn't claim
    // to be UTF-8 while it is stored as UTF-16.
    for (const char c : Replaced(text, "encoding=\"UTF-8\"", "encoding=\"UTF-16\"")) {
        utf16 += c;
        utf16 += '\0';
    }
    // The first text puts a byte-order mark, a blank and a line break before the XML declaration.
    // Both are loaded under a .json name, so a loader that went by the extension would fail here.
    for (const std::string& variant : {"\xEF\xBB\xBF \n" + text, utf16}) {
        const VLoadResult result = LoadEcuDocText(variant, "door.json");
        EXPECT_EQ(result.error, "");
        ASSERT_NE(result.doc, nullptr);
        EXPECT_EQ(result.doc->Variants().size(), 2u);
    }
    // Lines and columns of malformed XML count characters, in UTF-16 too.
    const std::string malformed = "<?xml version=\"1.0\"?>\n<ODX>\n  <\xC3\xA4></b>\n</ODX>\n";
    // The big-endian counterpart: the mark is FE FF and the zero byte comes before each character.
    // Together with the little-endian text above, both byte orders are covered.
    std::string malformed16 = "\xFE\xFF";
    for (const char c : malformed) {
        // In UTF-8 the letter takes the two bytes C3 A4, but in UTF-16 it is the single unit 00
        // E4. The unit is written when C3 is met, and A4 is skipped. The explicit length 2 is
        // needed because the text starts with a zero byte, which would otherwise end it.
        if (c == '\xC3') {
            malformed16 += std::string("\0\xE4", 2);
        } else if (c != '\xA4') {
            malformed16 += std::string(1, '\0') + c;
        }
    }
    // In the third line the two blanks, "<", the letter, ">", "<" and "/" fill columns 1 to 7, so
    // the wrong tag name starts at column 8. Counting bytes would give 9 for the UTF-8 texts,
    // where the letter takes two.
    for (const std::string& bad : {malformed, "\xEF\xBB\xBF" + malformed, malformed16}) {
        EXPECT_THAT(LoadEcuDocText(bad, "bad.odx-d").error, StartsWith("bad.odx-d:3:8: malformed XML: "));
    }
    // Well-formed XML with another root is told apart from malformed XML: the message names the
    // root element and gives no line or column.
    EXPECT_EQ(LoadEcuDocText("  <?xml version=\"1.0\"?><CATALOG/>", "index.json").error,
              "index.json: not an ODX file: the root element is <CATALOG>");
    // The text starts with "{", so it is read as JSON despite its .odx-d name and the "<" further
    // on. That "<" is the 14th character, where a value should begin.
    EXPECT_THAT(LoadEcuDocText("{\"variants\": <", "doc.odx-d").error, StartsWith("doc.odx-d:1:14: malformed JSON"));
}

// The JSON description written from the document reads back as the same
// document, and writes the same text again.
TEST(OdxFormat, JsonWrittenFromTheDocumentReadsBackTheSame) {
    const VLoadResult odx = LoadEcuDocText(Fixture("door.odx-d"), "door.odx-d");
    ASSERT_NE(odx.doc, nullptr);
    // The comparison runs over the written text: document to JSON, back to a document, and to JSON
    // again. It finds whatever the reader drops or changes, but not what the writer leaves out, as
    // that is missing from both texts. The three checks at the end make sure that some easily lost
    // parts are written at all.
    const std::string json = WriteEcuDocJson(*odx.doc);
    const VLoadResult again = LoadEcuDocText(json, "door.json");
    ASSERT_EQ(again.error, "");
    EXPECT_EQ(WriteEcuDocJson(*again.doc), json);
    // A request without leading constants, as EnterSafety has, is written as an empty text and not
    // left out.
    EXPECT_THAT(json, HasSubstr("\"request\": \"\""));
    EXPECT_THAT(json, HasSubstr("\"alternativeTransitions\""));
    EXPECT_THAT(json, HasSubstr("\"KeyValid = 0\""));
}

// Inheritance deeper than any real description is refused, not followed
// until the stack runs out; a chain of reasonable depth loads.
TEST(OdxFormat, InheritanceDepthIsLimited) {
    // Builds functional groups G0, G1 and so on, each inheriting from the one before, and a base
    // variant B that inherits from the last. `layers` must be at least 1, or B would refer to a
    // group that does not exist.
    const auto chain = [](int layers) {
        std::string text = "<ODX><DIAG-LAYER-CONTAINER ID=\"C\"><SHORT-NAME>C</SHORT-NAME><FUNCTIONAL-GROUPS>";
        for (int i = 0; i < layers; ++i) {
            text += "<FUNCTIONAL-GROUP ID=\"G" + std::to_string(i) + "\"><SHORT-NAME>G" + std::to_string(i) +
                    "</SHORT-NAME>";
            // G0 is the end of the chain and has no parent; without this test it would refer to
            // "G-1".
            if (i > 0) {
                text += "<PARENT-REFS><PARENT-REF ID-REF=\"G" + std::to_string(i - 1) + "\"/></PARENT-REFS>";
            }
            text += "</FUNCTIONAL-GROUP>";
        }
        return text +
               "</FUNCTIONAL-GROUPS><BASE-VARIANTS><BASE-VARIANT ID=\"B\"><SHORT-NAME>B</SHORT-NAME>"
               "<PARENT-REFS><PARENT-REF ID-REF=\"G" +
               std::to_string(layers - 1) +
               "\"/></PARENT-REFS></BASE-VARIANT></BASE-VARIANTS></DIAG-LAYER-CONTAINER></ODX>";
    };
    // With B the chain is 901 layers deep, below the limit of 1000, and the other is far above it.
    // The exact limit is not tested, only that it lies between the two and is the one the message
    // names.
    EXPECT_NE(LoadEcuDocText(chain(900), "deep.odx-d").doc, nullptr);
    const VLoadResult deep = LoadEcuDocText(chain(5000), "deep.odx-d");
    EXPECT_EQ(deep.doc, nullptr);
    EXPECT_THAT(deep.error, HasSubstr("PARENT-REFS nest deeper than 1000 layers"));
}

// Parents offering different services of one SHORT-NAME: the higher-ranked
// layer type wins whatever the order of the PARENT-REFS, a service of the
// layer's own hides them all, and two of equal rank are a conflict the file
// must not have.
TEST(OdxInheritance, ParentsRankByLayerType) {
    // Every layer offers a service of the same SHORT-NAME X, but with an ID and a SEMANTIC of its
    // own. The SEMANTIC becomes the first part of the key, so the key tells which layer's service
    // won.
    const auto layer = [](const char* pKind, const char* pId, const char* pSemantic) {
        return std::string("<") + pKind + " ID=\"" + pId + "\"><SHORT-NAME>" + pId +
               "</SHORT-NAME><DIAG-COMMS><DIAG-SERVICE ID=\"" + pId + "_X\" SEMANTIC=\"" + pSemantic +
               "\"><SHORT-NAME>X</SHORT-NAME></DIAG-SERVICE></DIAG-COMMS></" + pKind + ">";
    };
    // All four possible parents are in the file for every row; a row chooses among them only
    // through its PARENT-REFS.
    const std::string lists = "<PROTOCOLS>" + layer("PROTOCOL", "P", "PROTO") + "</PROTOCOLS><FUNCTIONAL-GROUPS>" +
                              layer("FUNCTIONAL-GROUP", "F1", "ONE") + layer("FUNCTIONAL-GROUP", "F2", "TWO") +
                              "</FUNCTIONAL-GROUPS><ECU-SHARED-DATAS>" + layer("ECU-SHARED-DATA", "E", "SHARED") +
                              "</ECU-SHARED-DATAS>";
    struct VCase {
        const char* what;
        std::vector<const char*> parents;
        bool own;
        std::wstring key;     // the one service B sees; empty when refused
        std::string refusal;  // part of the message
    };
    // The winner is never simply the first parent listed: F1 stands after P, and E stands between
    // F1 and P. The third row has the same two equal parents as the last one, yet loads, because
    // the layer's own X hides both. In the last row the lower-ranked P does not matter, and the
    // message names only F1 and F2.
    const VCase cases[] = {
        {"a functional group over a protocol", {"P", "F1"}, false, L"ONE.X.NoRequest", ""},
        {"shared data over all", {"F1", "E", "P"}, false, L"SHARED.X.NoRequest", ""},
        {"the layer's own over its parents", {"F1", "F2"}, true, L"OWN.X.NoRequest", ""},
        {"two of equal rank",
         {"P", "F1", "F2"},
         false,
         L"",
         "layer \"B\" inherits two different services named \"X\", from layers \"F1\" and \"F2\" of equal rank"},
    };
    for (const VCase& row : cases) {
        SCOPED_TRACE(row.what);
        std::string parents;
        for (const char* pParent : row.parents) {
            parents += std::string("<PARENT-REF ID-REF=\"") + pParent + "\"/>";
        }
        // The layer's own service has its own SEMANTIC too, so it can't be mistaken for one of the
        // parents' services.
        const std::string own =
            row.own ? "<DIAG-COMMS><DIAG-SERVICE ID=\"B_X\" SEMANTIC=\"OWN\"><SHORT-NAME>X</SHORT-NAME></DIAG-SERVICE>"
                      "</DIAG-COMMS>"
                    : "";
        const VLoadResult result =
            LoadEcuDocText("<ODX><DIAG-LAYER-CONTAINER ID=\"C\"><SHORT-NAME>C</SHORT-NAME>" + lists +
                               "<BASE-VARIANTS><BASE-VARIANT ID=\"B\"><SHORT-NAME>B</SHORT-NAME>" + own +
                               "<PARENT-REFS>" + parents +
                               "</PARENT-REFS></BASE-VARIANT></BASE-VARIANTS></DIAG-LAYER-CONTAINER></ODX>",
                           "ranks.odx-d");
        // An empty key marks a row that must be refused. The `continue` is needed because such a
        // result has no document for the checks below.
        if (row.key.empty()) {
            EXPECT_EQ(result.doc, nullptr);
            EXPECT_THAT(result.error, HasSubstr(row.refusal));
            continue;
        }
        // An ASSERT leaves the whole test, so the rows after a failing one are not run. The
        // loader's message is printed because it says why there is no document.
        ASSERT_NE(result.doc, nullptr) << result.error;
        // ElementsAre with one key also shows that the losing services are gone and not listed
        // beside the winner.
        EXPECT_THAT(Keys(*result.doc->Variants()[0]), ElementsAre(row.key));
        EXPECT_THAT(result.warnings, IsEmpty());
    }
}

// A chart of a layer's own hides the inherited chart of its name with its
// LONG-NAME and START-STATE, in a base variant over its protocol and in an
// ECU variant over its base variant; the other variants keep theirs.
TEST(OdxInheritance, AnOwnChartHidesTheInheritedOne) {
    // Gives a chart that is named Session in every layer, with IDs made unique by the prefix. The
    // charts can thus hide each other by SHORT-NAME without any ID being ambiguous. The start
    // state is given by name, ahead of the states it refers to.
    const auto chart = [](const char* pPrefix, const char* pLongName, const char* pStart,
                          std::vector<const char*> states) {
        std::string text = std::string("<STATE-CHARTS><STATE-CHART ID=\"") + pPrefix +
                           "_SC\"><SHORT-NAME>Session</SHORT-NAME><LONG-NAME>" + pLongName +
                           "</LONG-NAME><START-STATE-SNREF SHORT-NAME=\"" + pStart + "\"/><STATES>";
        for (const char* pState : states) {
            text += std::string("<STATE ID=\"") + pPrefix + "_" + pState + "\"><SHORT-NAME>" + pState +
                    "</SHORT-NAME></STATE>";
        }
        return text + "</STATES></STATE-CHART></STATE-CHARTS>";
    };
    // The layers form a small tree: the protocol P, the base variant Engine below it, and below
    // that Engine_V1 with a chart of its own and Engine_V2 without one. Three charts are defined,
    // but Engine hides the protocol's, so no variant sees that one and it gives no group.
    const VLoadResult result = LoadEcuDocText(
        "<ODX><DIAG-LAYER-CONTAINER ID=\"C\"><SHORT-NAME>C</SHORT-NAME><PROTOCOLS><PROTOCOL ID=\"P\">"
        "<SHORT-NAME>P</SHORT-NAME>" +
            chart("P", "Protocol session", "Default", {"Default", "Extended"}) +
            "</PROTOCOL></PROTOCOLS><BASE-VARIANTS><BASE-VARIANT ID=\"Engine\"><SHORT-NAME>Engine</SHORT-NAME>" +
            chart("B", "Engine session", "Boot", {"Default", "Boot", "Extended", "Programming"}) +
            "<PARENT-REFS><PARENT-REF ID-REF=\"P\"/></PARENT-REFS></BASE-VARIANT></BASE-VARIANTS><ECU-VARIANTS>"
            "<ECU-VARIANT ID=\"V1\"><SHORT-NAME>Engine_V1</SHORT-NAME>" +
            chart("V1", "Safety session", "Default", {"Default", "Safety"}) +
            "<PARENT-REFS><PARENT-REF ID-REF=\"Engine\"/></PARENT-REFS></ECU-VARIANT>"
            "<ECU-VARIANT ID=\"V2\"><SHORT-NAME>Engine_V2</SHORT-NAME><PARENT-REFS><PARENT-REF ID-REF=\"Engine\"/>"
            "</PARENT-REFS></ECU-VARIANT></ECU-VARIANTS></DIAG-LAYER-CONTAINER></ODX>",
        "override.odx-d");
    ASSERT_NE(result.doc, nullptr) << result.error;
    // The base variant's chart is seen by the base variant and Engine_V2.
    EXPECT_THAT(GroupIds(*result.doc), ElementsAre(L"Session", L"Engine_V1.Session"));
    const VStateGroup& session = *result.doc->FindStateGroup(L"Session");
    EXPECT_STREQ(session.GetName(0), L"Engine session");
    // The file lists Default, Boot, Extended, Programming and starts in Boot. Boot moves to the
    // front and the others keep their order. Had the protocol's start state been used, Default
    // would come first.
    EXPECT_THAT(StateIds(session), ElementsAre(L"Boot", L"Default", L"Extended", L"Programming"));
    const VStateGroup& own = *result.doc->FindStateGroup(L"Engine_V1.Session");
    EXPECT_STREQ(own.GetName(0), L"Safety session");
    EXPECT_THAT(StateIds(own), ElementsAre(L"Default", L"Safety"));
    // The chart of Engine is seen by Engine and Engine_V2, that of Engine_V1 by one variant alone.
    // Two against one gives the plain id to the chart of Engine.
    EXPECT_THAT(SeenGroupIds(*result.doc->FindVariant(L"Engine")), ElementsAre(L"Session"));
    EXPECT_THAT(SeenGroupIds(*result.doc->FindVariant(L"Engine_V1")), ElementsAre(L"Engine_V1.Session"));
    EXPECT_THAT(SeenGroupIds(*result.doc->FindVariant(L"Engine_V2")), ElementsAre(L"Session"));
    EXPECT_THAT(result.warnings, IsEmpty());
}

// An ID given in the charts of two ECU variants resolves for each variant to
// its own; the base variant, whose service names its children's transitions,
// takes the first, as the two are alike. Candidates that differ, where no
// layer of the variant holds one, are refused, naming both.
TEST(OdxReferences, ARepeatedIdResolvesPerVariant) {
    // The transition has the ID ST_Up in every variant made here, while the chart and state IDs
    // carry the variant's name. Only ST_Up is therefore repeated, and `pTarget` decides whether
    // two variants' transitions are alike.
    const auto variant = [](const char* pName, const char* pTarget) {
        return std::string("<ECU-VARIANT ID=\"") + pName + "\"><SHORT-NAME>" + pName +
               "</SHORT-NAME><STATE-CHARTS><STATE-CHART ID=\"" + pName +
               "_SC\"><SHORT-NAME>Session</SHORT-NAME><STATE-TRANSITIONS><STATE-TRANSITION ID=\"ST_Up\">"
               "<SHORT-NAME>Up</SHORT-NAME><SOURCE-SNREF SHORT-NAME=\"Default\"/><TARGET-SNREF SHORT-NAME=\"" +
               pTarget +
               "\"/></STATE-TRANSITION></STATE-TRANSITIONS><START-STATE-SNREF SHORT-NAME=\"Default\"/><STATES>"
               "<STATE ID=\"" +
               pName + "_D\"><SHORT-NAME>Default</SHORT-NAME></STATE><STATE ID=\"" + pName + "_E\"><SHORT-NAME>" +
               pTarget +
               "</SHORT-NAME></STATE></STATES></STATE-CHART></STATE-CHARTS><PARENT-REFS><PARENT-REF ID-REF=\"B\"/>"
               "</PARENT-REFS></ECU-VARIANT>";
    };
    // The base variant has a service but no chart. Its reference to ST_Up can be met only by the
    // charts of the ECU variants that inherit from it.
    const auto file = [&](const std::string& variants) {
        return "<ODX><DIAG-LAYER-CONTAINER ID=\"C\"><SHORT-NAME>C</SHORT-NAME><BASE-VARIANTS><BASE-VARIANT ID=\"B\">"
               "<SHORT-NAME>B</SHORT-NAME><DIAG-COMMS><DIAG-SERVICE ID=\"DS_Up\"><SHORT-NAME>Up</SHORT-NAME>"
               "<STATE-TRANSITION-REFS><STATE-TRANSITION-REF ID-REF=\"ST_Up\"/></STATE-TRANSITION-REFS>"
               "</DIAG-SERVICE></DIAG-COMMS></BASE-VARIANT></BASE-VARIANTS><ECU-VARIANTS>" +
               variants + "</ECU-VARIANTS></DIAG-LAYER-CONTAINER></ODX>";
    };
    const VLoadResult result = LoadEcuDocText(file(variant("V1", "Extended") + variant("V2", "Extended")), "ids.odx-d");
    ASSERT_NE(result.doc, nullptr) << result.error;
    // Both charts are named Session. The one of V1, which comes first, keeps the plain id, and the
    // one of V2 is qualified.
    EXPECT_THAT(GroupIds(*result.doc), ElementsAre(L"Session", L"V2.Session"));
    // Looks the service up in each variant separately, since the same reference may lead to a
    // different chart in each. It returns an empty list when the service is missing, so that one
    // failure is recorded and the other variants are still checked.
    const auto up = [&](const wchar_t* pVariant, const wchar_t* pGroup) {
        VService* pService = result.doc->FindVariant(pVariant)->FindService(L"Services.Up.NoRequest");
        EXPECT_NE(pService, nullptr);
        return pService ? Transitions(*pService, *result.doc->FindStateGroup(pGroup)) : std::vector<std::wstring>{};
    };
    EXPECT_THAT(up(L"B", L"Session"), ElementsAre(L"Default->Extended"));
    EXPECT_THAT(up(L"V1", L"Session"), ElementsAre(L"Default->Extended"));
    EXPECT_THAT(up(L"V2", L"V2.Session"), ElementsAre(L"Default->Extended"));
    EXPECT_THAT(SeenGroupIds(*result.doc->FindVariant(L"V2")), ElementsAre(L"V2.Session"));
    // ElementsAre allows exactly this one warning, although the reference is resolved for three
    // variants.
    EXPECT_THAT(result.warnings,
                ElementsAre("ids.odx-d: warning: ID-REF \"ST_Up\" names 2 elements, in layers \"V1\", \"V2\"; each "
                            "variant takes the one of its own layer or of the nearest layer it inherits, else the "
                            "first of them, as they are alike"));

    // V1 goes to Extended and V2 to Programming, so the candidates differ. Each ECU variant could
    // still take its own, but the base variant holds neither and has no reason to prefer one, so
    // the whole file is refused.
    const VLoadResult different =
        LoadEcuDocText(file(variant("V1", "Extended") + variant("V2", "Programming")), "ids.odx-d");
    EXPECT_EQ(different.doc, nullptr);
    EXPECT_THAT(different.error, HasSubstr("ID-REF \"ST_Up\" is ambiguous: "));
    EXPECT_THAT(different.error, HasSubstr("[@ID='V1_SC']"));
    EXPECT_THAT(different.error, HasSubstr("[@ID='V2_SC']"));
}

// An ID-REF without DOCREF that the container does not hold resolves in the
// container of a layer the referring layer imports.
TEST(OdxReferences, ImportRefsAreSearchedAfterTheContainer) {
    // The other container holds nothing but an 8-bit data object that takes its value over
    // unchanged. The ECU's request needs it to turn the physical value of its second byte into a
    // coded one.
    const std::string shared =
        "<ODX><DIAG-LAYER-CONTAINER ID=\"Shared\"><SHORT-NAME>Shared</SHORT-NAME><ECU-SHARED-DATAS>"
        "<ECU-SHARED-DATA ID=\"ESD\"><SHORT-NAME>Esd</SHORT-NAME><DIAG-DATA-DICTIONARY-SPEC><DATA-OBJECT-PROPS>"
        "<DATA-OBJECT-PROP ID=\"DOP_Sub\"><SHORT-NAME>Sub</SHORT-NAME><COMPU-METHOD><CATEGORY>IDENTICAL</CATEGORY>"
        "</COMPU-METHOD><DIAG-CODED-TYPE xsi:type=\"STANDARD-LENGTH-TYPE\" BASE-DATA-TYPE=\"A_UINT32\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><BIT-LENGTH>8</BIT-LENGTH></DIAG-CODED-TYPE>"
        "</DATA-OBJECT-PROP></DATA-OBJECT-PROPS></DIAG-DATA-DICTIONARY-SPEC></ECU-SHARED-DATA></ECU-SHARED-DATAS>"
        "</DIAG-LAYER-CONTAINER></ODX>";
    // The DOP-REF carries no DOCREF in either form, so it says nothing about where DOP_Sub is
    // found. The IMPORT-REF is the only difference between the two files.
    const auto ecu = [](bool imports) {
        return std::string(
                   "<ODX xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><DIAG-LAYER-CONTAINER ID=\"Ecu\">"
                   "<SHORT-NAME>Ecu</SHORT-NAME><BASE-VARIANTS><BASE-VARIANT ID=\"B\"><SHORT-NAME>B</SHORT-NAME>"
                   "<DIAG-COMMS><DIAG-SERVICE ID=\"DS_S\"><SHORT-NAME>S</SHORT-NAME><REQUEST-REF ID-REF=\"RQ\"/>"
                   "</DIAG-SERVICE></DIAG-COMMS><REQUESTS><REQUEST ID=\"RQ\"><SHORT-NAME>RQ</SHORT-NAME><PARAMS>"
                   "<PARAM xsi:type=\"CODED-CONST\"><SHORT-NAME>SID</SHORT-NAME><BYTE-POSITION>0</BYTE-POSITION>"
                   "<CODED-VALUE>16</CODED-VALUE><DIAG-CODED-TYPE xsi:type=\"STANDARD-LENGTH-TYPE\" "
                   "BASE-DATA-TYPE=\"A_UINT32\"><BIT-LENGTH>8</BIT-LENGTH></DIAG-CODED-TYPE></PARAM>"
                   "<PARAM xsi:type=\"PHYS-CONST\"><SHORT-NAME>Sub</SHORT-NAME><BYTE-POSITION>1</BYTE-POSITION>"
                   "<PHYS-CONSTANT-VALUE>3</PHYS-CONSTANT-VALUE><DOP-REF ID-REF=\"DOP_Sub\"/></PARAM></PARAMS>"
                   "</REQUEST></REQUESTS>") +
               (imports ? "<IMPORT-REFS><IMPORT-REF ID-REF=\"ESD\" DOCREF=\"Shared\" DOCTYPE=\"CONTAINER\"/>"
                          "</IMPORT-REFS>"
                        : "") +
               "</BASE-VARIANT></BASE-VARIANTS></DIAG-LAYER-CONTAINER></ODX>";
    };
    const VLoadResult result =
        LoadEcuDocText(NTestEnvironment::BuildZip({{"shared.odx-d", shared}, {"ecu.odx-d", ecu(true)}}), "imp.pdx");
    ASSERT_NE(result.doc, nullptr) << result.error;
    // The coded value 16 gives the byte 10. The physical value 3 becomes 03 only through the
    // imported data object, so the second byte proves that the reference was resolved.
    EXPECT_EQ(RequestText(*result.doc->Variants()[0]->FindService(L"Services.S.RQ")), L"10 03");
    // The same package without the import. The file with DOP_Sub is still in it, so a data object
    // is not found merely because some member holds it.
    const VLoadResult without =
        LoadEcuDocText(NTestEnvironment::BuildZip({{"shared.odx-d", shared}, {"ecu.odx-d", ecu(false)}}), "imp.pdx");
    EXPECT_THAT(without.error, HasSubstr("ID-REF \"DOP_Sub\" does not resolve"));
}

// --- packages ---------------------------------------------------------------

// A protocol in a file of its own, which the ECU's file inherits from across
// the package by DOCREF.
const char* const kProtocolFile = R"(<?xml version="1.0"?>
<ODX MODEL-VERSION="2.2.0" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <DIAG-LAYER-CONTAINER ID="DLC_Uds"><SHORT-NAME>UdsContainer</SHORT-NAME>
    <ADMIN-DATA><LANGUAGE>en-US</LANGUAGE></ADMIN-DATA>
    <PROTOCOLS><PROTOCOL ID="PR_UDS"><SHORT-NAME>UDS</SHORT-NAME>
      <DIAG-COMMS><DIAG-SERVICE ID="DS_Reset" SEMANTIC="RESET"><SHORT-NAME>HardReset</SHORT-NAME>
        <STATE-TRANSITION-REFS><STATE-TRANSITION-REF ID-REF="ST_ToDefault" DOCREF="Ecu" DOCTYPE="LAYER"/></STATE-TRANSITION-REFS>
        <REQUEST-REF ID-REF="RQ_Reset"/></DIAG-SERVICE></DIAG-COMMS>
      <REQUESTS><REQUEST ID="RQ_Reset"><SHORT-NAME>RQ_Reset</SHORT-NAME><PARAMS>
        <PARAM xsi:type="CODED-CONST"><SHORT-NAME>SID</SHORT-NAME><BYTE-POSITION>0</BYTE-POSITION><CODED-VALUE>17</CODED-VALUE>
          <DIAG-CODED-TYPE BASE-DATA-TYPE="A_UINT32" xsi:type="STANDARD-LENGTH-TYPE"><BIT-LENGTH>8</BIT-LENGTH></DIAG-CODED-TYPE></PARAM>
        <PARAM xsi:type="CODED-CONST"><SHORT-NAME>Type</SHORT-NAME><CODED-VALUE>1</CODED-VALUE>
          <DIAG-CODED-TYPE BASE-DATA-TYPE="A_UINT32" xsi:type="STANDARD-LENGTH-TYPE"><BIT-LENGTH>8</BIT-LENGTH></DIAG-CODED-TYPE></PARAM>
      </PARAMS></REQUEST></REQUESTS>
    </PROTOCOL></PROTOCOLS>
    <ECU-SHARED-DATAS><ECU-SHARED-DATA ID="ESD"><SHORT-NAME>Shared</SHORT-NAME>
      <DIAG-COMMS><DIAG-SERVICE ID="DS_ReadVin" SEMANTIC="DATA"><SHORT-NAME>ReadVin</SHORT-NAME><REQUEST-REF ID-REF="RQ_ReadVin"/></DIAG-SERVICE></DIAG-COMMS>
      <REQUESTS><REQUEST ID="RQ_ReadVin"><SHORT-NAME>RQ_ReadVin</SHORT-NAME><PARAMS>
        <PARAM xsi:type="CODED-CONST"><SHORT-NAME>SID</SHORT-NAME><BYTE-POSITION>0</BYTE-POSITION><CODED-VALUE>0x22F190</CODED-VALUE>
          <DIAG-CODED-TYPE BASE-DATA-TYPE="A_UINT32" xsi:type="STANDARD-LENGTH-TYPE"><BIT-LENGTH>24</BIT-LENGTH></DIAG-CODED-TYPE></PARAM>
      </PARAMS></REQUEST></REQUESTS>
    </ECU-SHARED-DATA></ECU-SHARED-DATAS>
  </DIAG-LAYER-CONTAINER>
</ODX>
)";

// Refers to the protocol file in both ways: it inherits from the protocol and takes one service of
// the shared layer. The DOCREFs give SHORT-NAMEs such as UdsContainer and not IDs such as DLC_Uds.
// The protocol's service in turn refers back to ST_ToDefault here, so neither file can be resolved
// without the other; the table of bad packages uses this one alone for that reason.
const char* const kEcuFile = R"(<?xml version="1.0"?>
<ODX MODEL-VERSION="2.2.0">
  <DIAG-LAYER-CONTAINER ID="DLC_Ecu"><SHORT-NAME>EcuContainer</SHORT-NAME>
    <BASE-VARIANTS><BASE-VARIANT ID="BV_Ecu"><SHORT-NAME>Ecu</SHORT-NAME>
      <!-- A service of another file's layer, whose own references resolve there. -->
      <DIAG-COMMS><DIAG-COMM-REF ID-REF="DS_ReadVin" DOCREF="Shared" DOCTYPE="LAYER"/></DIAG-COMMS>
      <STATE-CHARTS><STATE-CHART ID="SC_Session"><SHORT-NAME>Session</SHORT-NAME>
        <STATE-TRANSITIONS><STATE-TRANSITION ID="ST_ToDefault"><SHORT-NAME>ToDefault</SHORT-NAME>
          <SOURCE-SNREF SHORT-NAME="Extended"/><TARGET-SNREF SHORT-NAME="Default"/></STATE-TRANSITION></STATE-TRANSITIONS>
        <START-STATE-SNREF SHORT-NAME="Default"/>
        <STATES><STATE ID="S_Default"><SHORT-NAME>Default</SHORT-NAME></STATE><STATE ID="S_Extended"><SHORT-NAME>Extended</SHORT-NAME></STATE></STATES>
      </STATE-CHART></STATE-CHARTS>
      <PARENT-REFS><PARENT-REF ID-REF="PR_UDS" DOCREF="UdsContainer" DOCTYPE="CONTAINER"/></PARENT-REFS>
    </BASE-VARIANT></BASE-VARIANTS>
  </DIAG-LAYER-CONTAINER>
</ODX>
)";

// Valid XML that is not ODX. As index.xml it is passed over, but under an ODX name it is an error.
const char* const kIndex =
    "<?xml version=\"1.0\"?><CATALOG F-DTD-VERSION=\"ODX-2.2.0\"><SHORT-NAME>Pkg</SHORT-NAME></CATALOG>";

TEST(OdxPackage, ReadsTheOdxMembersAndFollowsDocrefsBetweenThem) {
    // The members differ on purpose: one with an upper-case extension that must still be read, and
    // a text file and an index that must not be, as either would be refused if it were parsed as
    // ODX.
    const std::string pdx = NTestEnvironment::BuildZip({{"index.xml", kIndex},
                                                        {"odx/protocol.odx-c", kProtocolFile},
                                                        {"notes.txt", "not ODX"},
                                                        {"odx/ECU.ODX-D", kEcuFile}});
    const NTestEnvironment::VScratchDir scratch("pdx-");
    // The name says nothing about the format, so the file must be recognised as a package by its
    // content.
    const std::filesystem::path file = scratch.AddFile("ecu.bin", pdx);
    const VLoadResult result = LoadEcuDocFile(file);
    ASSERT_EQ(result.error, "");
    ASSERT_NE(result.doc, nullptr);
    // The protocol and the shared layer give no variants, so only Ecu is left although the package
    // has three layers.
    ASSERT_EQ(result.doc->Variants().size(), 1u);
    VVariant& ecu = *result.doc->Variants()[0];
    VService* pReset = ecu.FindService(L"RESET.HardReset.RQ_Reset");
    ASSERT_NE(pReset, nullptr);
    // The coded values are decimal: 17 is 11 in hexadecimal. The second parameter has no
    // BYTE-POSITION and follows the one before it, at byte 1.
    EXPECT_EQ(RequestText(*pReset), L"11 01");
    // The service is defined in the protocol's file and the transition in the ECU's file, so this
    // needs a reference that leads from parent to child across the package.
    EXPECT_THAT(Transitions(*pReset, *result.doc->FindStateGroup(L"Session")), ElementsAre(L"Extended->Default"));
    VService* pReadVin = ecu.FindService(L"DATA.ReadVin.RQ_ReadVin");
    ASSERT_NE(pReadVin, nullptr);
    // One 24-bit constant, 0x22F190, gives three bytes with the highest first. Its request has no
    // DOCREF and is found because it is resolved in the file that defines the service, not in the
    // one that takes it.
    EXPECT_EQ(RequestText(*pReadVin), L"22 F1 90");
    // 1033 is the Windows language identifier of en-US, the language the protocol's file gives.
    // The ECU's file names none.
    EXPECT_EQ(result.doc->Languages().GetDefault().Id(), 1033u);
}

struct VPackageCase {
    const char* what;
    // The bytes of the archive, held in a std::string because they contain zero bytes.
    std::string archive;
    std::string message;  // what follows "pkg.pdx"
};

// Reports name the row instead of dumping its bytes.
void PrintTo(const VPackageCase& row, std::ostream* pOut) {
    *pOut << row.what;
}

class VPackageErrorTest : public ::testing::TestWithParam<VPackageCase> {};

TEST_P(VPackageErrorTest, IsRefusedWithOneLine) {
    const VLoadResult result = LoadEcuDocText(GetParam().archive, "pkg.pdx");
    EXPECT_EQ(result.doc, nullptr);
    // Only the beginning is compared, as some rows end where the wording of the XML parser or the
    // zip reader follows.
    EXPECT_THAT(result.error, StartsWith("pkg.pdx" + GetParam().message));
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
}

// The members are empty and have no ODX extension. As the row that uses them expects the message
// about their number and not the one about a missing ODX file, the number must be checked first.
std::vector<std::pair<std::string, std::string>> ManyMembers(int count) {
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 0; i < count; ++i) {
        members.emplace_back("m" + std::to_string(i), "");
    }
    return members;
}

INSTANTIATE_TEST_SUITE_P(
    Bad, VPackageErrorTest,
    ::testing::Values(
        VPackageCase{"no ODX member", NTestEnvironment::BuildZip({{"index.xml", kIndex}}),
                     ": the archive holds no ODX file"},
        VPackageCase{"malformed member", NTestEnvironment::BuildZip({{"a.odx-d", "<ODX>\n  <X></Y>\n</ODX>"}}),
                     "/a.odx-d:2:8: malformed XML: "},
        VPackageCase{"member not ODX", NTestEnvironment::BuildZip({{"a.odx-d", kIndex}}),
                     "/a.odx-d: not an ODX file: the root element is <CATALOG>"},
        VPackageCase{"unresolved DOCREF", NTestEnvironment::BuildZip({{"ecu.odx-d", kEcuFile}}),
                     "/ecu.odx-d: /ODX/DIAG-LAYER-CONTAINER[@ID='DLC_Ecu']/BASE-VARIANTS/BASE-VARIANT[@ID='BV_Ecu']/"
                     "PARENT-REFS/PARENT-REF: DOCREF \"UdsContainer\" names no container or layer"},
        VPackageCase{"too many members", NTestEnvironment::BuildZip(ManyMembers(10001)),
                     ": the archive has 10001 members, more than 10000"},
        VPackageCase{"member too large",
                     NTestEnvironment::WithDeclaredSize(NTestEnvironment::BuildZip({{"big.odx-d", kEcuFile}}),
                                                        256u * 1024 * 1024 + 1),
                     ": the ODX files of the package are larger than 256 MiB uncompressed, the limit of the load"},
        VPackageCase{"truncated archive", NTestEnvironment::BuildZip({{"ecu.odx-d", kEcuFile}}).substr(0, 60),
                     ": not a readable zip archive: "}),
    NCaseName::VFromWhat());

// --- bad ODX files ----------------------------------------------------------

struct VOdxCase {
    const char* what;
    // Must occur exactly once in the fixture, or Replaced fails the row. This is why some rows
    // take in part of the following line to be unique.
    std::string from;  // replaced in the door module fixture
    std::string to;
    // Starts with the colon after the file name and is checked as a beginning, so it fixes the
    // whole path up to the element at fault.
    std::string place;    // what follows "door.odx-d"
    std::string problem;  // a part of the rest
};

// Reports name the row instead of dumping its bytes.
void PrintTo(const VOdxCase& row, std::ostream* pOut) {
    *pOut << row.what;
}

class VOdxErrorTest : public ::testing::TestWithParam<VOdxCase> {};

// Each row makes one change to a file that is known to load, so the error can only come from that
// change. A place that is too general fails the first check, and a wrong reason the second.
TEST_P(VOdxErrorTest, NamesThePlaceAndGivesNoDocument) {
    const VOdxCase& c = GetParam();
    const VLoadResult result = LoadEcuDocText(Replaced(Fixture("door.odx-d"), c.from, c.to), "door.odx-d");
    EXPECT_EQ(result.doc, nullptr);
    EXPECT_THAT(result.error, StartsWith("door.odx-d" + c.place));
    EXPECT_THAT(result.error, HasSubstr(c.problem));
    // A message must stay on one line even when it quotes text from the file.
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
}

// The paths name elements by their ID where they have one, so they stay the same when elements are
// added before them. Renaming a layer's ID in the fixture means changing it here as well.
const std::string kBase = ": /ODX/DIAG-LAYER-CONTAINER[@ID='DLC_Door']/BASE-VARIANTS/BASE-VARIANT[@ID='BV_DoorBase']";
const std::string kFront = ": /ODX/DIAG-LAYER-CONTAINER[@ID='DLC_Door']/ECU-VARIANTS/ECU-VARIANT[@ID='EV_DoorFront']";

// Some rows depend on the rest of the fixture. The ambiguous ID gives a second state the ID
// S_Extended, and the error is reported where StartProgramming refers to it, not where it is
// repeated. The cycle makes the base variant inherit from its own ECU variant. Programming is a
// state of the base variant's Session but not of the ECU variant's, so the transition must not
// find it. 256 needs nine bits, one more than the parameter has. A dot in a SHORT-NAME would blur
// the parts of a service key, which are joined by dots.
INSTANTIATE_TEST_SUITE_P(
    Bad, VOdxErrorTest,
    ::testing::Values(
        VOdxCase{"mismatched tag", "<SHORT-NAME>Door</SHORT-NAME>", "<SHORT-NAME>Door</SHORT-NAM>",
                 ":6:", "malformed XML"},
        VOdxCase{"unresolved ID-REF", "<REQUEST-REF ID-REF=\"RQ_SendKey\"/>", "<REQUEST-REF ID-REF=\"RQ_Nothing\"/>",
                 kBase + "/DIAG-COMMS/DIAG-SERVICE[@ID='DS_SendKey']/REQUEST-REF: ",
                 "ID-REF \"RQ_Nothing\" does not resolve"},
        VOdxCase{"ID-REF to the wrong kind",
                 "<FUNCT-CLASS-REF ID-REF=\"FC_Security\"/></FUNCT-CLASS-REFS>\n            <PRE",
                 "<FUNCT-CLASS-REF ID-REF=\"S_Locked\"/></FUNCT-CLASS-REFS>\n            <PRE",
                 kBase + "/DIAG-COMMS/DIAG-SERVICE[@ID='DS_RequestSeed']/FUNCT-CLASS-REFS/FUNCT-CLASS-REF: ",
                 "names a STATE, not a FUNCT-CLASS"},
        VOdxCase{"ambiguous ID", "<STATE ID=\"S_Unlocked\">", "<STATE ID=\"S_Extended\">",
                 kBase + "/DIAG-COMMS/DIAG-SERVICE[@ID='DS_StartProgramming']/PRE-CONDITION-STATE-REFS/"
                         "PRE-CONDITION-STATE-REF[1]: ",
                 "ambiguous"},
        VOdxCase{"unresolved DOCREF", "<PARENT-REF ID-REF=\"PR_UDS\"",
                 "<PARENT-REF ID-REF=\"PR_UDS\" DOCREF=\"Nowhere\"",
                 kBase + "/PARENT-REFS/PARENT-REF: ", "DOCREF \"Nowhere\" names no container or layer"},
        VOdxCase{"unresolved NOT-INHERITED SNREF", "<DIAG-COMM-SNREF SHORT-NAME=\"ReadPartNumber\"/>",
                 "<DIAG-COMM-SNREF SHORT-NAME=\"ReadPartNumbr\"/>",
                 kFront + "/PARENT-REFS/PARENT-REF/NOT-INHERITED-DIAG-COMMS/NOT-INHERITED-DIAG-COMM/DIAG-COMM-SNREF: ",
                 "\"ReadPartNumbr\" names nothing layer \"DoorBase\" offers"},
        VOdxCase{"inheritance cycle", "<PARENT-REF ID-REF=\"PR_UDS\" xsi:type=\"PROTOCOL-REF\"/>",
                 "<PARENT-REF ID-REF=\"EV_DoorFront\" xsi:type=\"ECU-VARIANT-REF\"/>", kBase + ": ",
                 "inherits from itself"},
        VOdxCase{"start state missing from its chart", "<START-STATE-SNREF SHORT-NAME=\"Locked\"/>",
                 "<START-STATE-SNREF SHORT-NAME=\"Closed\"/>",
                 kBase + "/STATE-CHARTS/STATE-CHART[@ID='SC_Security']/START-STATE-SNREF: ",
                 "\"Closed\" names no state of chart \"SecurityAccess\""},
        VOdxCase{"transition from a state the chart lacks", "<SOURCE-SNREF SHORT-NAME=\"Safety\"/>",
                 "<SOURCE-SNREF SHORT-NAME=\"Programming\"/>",
                 kFront + "/STATE-CHARTS/STATE-CHART[@ID='SC_Front_Session']/STATE-TRANSITIONS/"
                          "STATE-TRANSITION[@ID='ST_SafetyExtended']/SOURCE-SNREF: ",
                 "SOURCE-SNREF \"Programming\" names no state of chart \"Session\""},
        VOdxCase{"coded value out of range", "<CODED-VALUE>62</CODED-VALUE>", "<CODED-VALUE>256</CODED-VALUE>",
                 ": /ODX/DIAG-LAYER-CONTAINER[@ID='DLC_Door']/PROTOCOLS/PROTOCOL[@ID='PR_UDS']/REQUESTS/"
                 "REQUEST[@ID='RQ_TesterPresent']/PARAMS/PARAM[SHORT-NAME='SID']: ",
                 "CODED-VALUE \"256\" is not a number of BIT-LENGTH 8"},
        VOdxCase{"dot in a key's SHORT-NAME", "<SHORT-NAME>WindowLift</SHORT-NAME>",
                 "<SHORT-NAME>Window.Lift</SHORT-NAME>",
                 kFront + "/DIAG-COMMS/DIAG-SERVICE[@ID='DS_Front_WindowLift']: ", "holds a \".\""}),
    NCaseName::VFromWhat());

}  // namespace
