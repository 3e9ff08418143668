// Good description texts and files: the document they give.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "model/EcuDocLoader.h"
#include "model/EcuDocWriter.h"
#include "tests/model/DocumentText.h"
#include "tests/support/ScratchDir.h"

namespace {

using namespace Kelmar;

// Feeds JSON text and files to the loader and checks the document, error text and warnings that
// come back. Text cases go through a helper that expects an empty error and hands over the
// document, while tests about files or warnings call the loader directly. Further helpers reduce a
// state group to its ids and a service to its request text, so expectations can compare plain
// values. The loading helper records a failure and still returns, so a test checks the pointer
// before using it.
std::unique_ptr<VEcuDoc> Load(const std::string& text) {
    VLoadResult result = LoadEcuDocText(text, "good.json");
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_EQ(result.error, "");
    EXPECT_NE(result.doc, nullptr);
    // The document is a member of a local object, so it is not moved implicitly on return, and a
    // unique_ptr cannot be copied.
    return std::move(result.doc);
}

std::vector<std::wstring> StateIds(const VStateGroup& group) {
    std::vector<std::wstring> ids;
    for (auto it = group.States().Begin(); it != group.States().End(); ++it) {
        ids.push_back((*it)->Id());
    }
    return ids;
}

// Joins the protocol service's bytes and the instance's static value: request 10 and static value
// 3 give "10 03".
std::wstring RequestText(VService& service) {
    VDiagInstance& instance = service.DiagInstance();
    VOpGenerateServiceAbstractVisitor generator(instance);
    // GetStaticValue is null for an instance without a value; the 0 passed then does not show, as
    // the generator appends nothing for such an instance.
    generator.Generate(instance.GetStaticValue() ? instance.GetStaticValue()->GetStaticValue() : 0,
                       service.DiagClassServiceTemplate().ProtocolService());
    // Converts the character pointer into a string of its own before the generator is destroyed.
    return generator.GetReqStr();
}

// Shows a name in three forms: texts by language id, a plain string that serves any language, and
// no name, as for Programming. The default language is the second one declared, so wrongly taking
// the first would show. The warning test loads this text again.
constexpr const char* kExample = R"({
  "languages": [ { "id": 1033, "name": "English" }, { "id": 1031, "name": "Deutsch" } ],
  "defaultLanguage": 1031,
  "stateGroups": [
    { "id": "Session", "name": { "1033": "Session", "1031": "Sitzung" },
      "states": [ { "id": "Default", "name": { "1033": "Default", "1031": "Standard" } },
                  { "id": "Extended", "name": "Extended" },
                  { "id": "Programming" } ] } ],
  "protocolServices": [ { "id": "DSC", "request": "10" } ],
  "variants": [
    { "id": "BodyCtrl", "name": "Body controller",
      "classes": [
        { "id": "SessionCtrl", "name": "Session control",
          "instances": [
            { "id": "ExtendedSession", "name": "Extended session", "activated": true, "staticValue": 3,
              "services": [
                { "id": "Start", "name": "Start", "protocolService": "DSC",
                  "transitions":   { "Session": [ ["Default", "Extended"], ["Extended", "Extended"] ] },
                  "preconditions": { "Session": ["Default", "Extended"] } } ] },
            { "id": "Plain", "activated": false } ] } ] } ]
})";

TEST(LoaderValidTest, TheFormatExampleGivesItsDocument) {
    const auto pDoc = Load(kExample);
    ASSERT_NE(pDoc, nullptr);
    ASSERT_EQ(pDoc->Languages().All().size(), 2u);
    EXPECT_EQ(pDoc->Languages().All()[0]->Name(), L"English");
    EXPECT_EQ(pDoc->Languages().GetDefault().Id(), 1031u);

    VStateGroup* pSession = pDoc->FindStateGroup(L"Session");
    ASSERT_NE(pSession, nullptr);
    EXPECT_EQ(StateIds(*pSession), (std::vector<std::wstring>{L"Default", L"Extended", L"Programming"}));
    EXPECT_STREQ(pSession->GetName(1033), L"Session");
    EXPECT_STREQ(pSession->GetName(9999), L"Sitzung");  // the default language
    VState& standard = *pSession->States().Find(L"Default");
    VState& extended = *pSession->States().Find(L"Extended");
    VState& programming = *pSession->States().Find(L"Programming");
    EXPECT_STREQ(standard.GetName(1031), L"Standard");
    EXPECT_STREQ(extended.GetName(1031), L"Extended");
    EXPECT_STREQ(programming.GetName(1033), L"Programming");  // a missing name is the id

    ASSERT_EQ(pDoc->ProtocolServices().size(), 1u);
    EXPECT_EQ(pDoc->ProtocolServices()[0]->Request(), std::vector<std::uint8_t>{0x10});

    VVariant* pVariant = pDoc->FindVariant(L"BodyCtrl");
    ASSERT_NE(pVariant, nullptr);
    EXPECT_STREQ(pVariant->GetName(1031), L"Body controller");
    ASSERT_EQ(pVariant->DiagInstances().size(), 2u);
    VDiagInstance& instance = *pVariant->DiagInstances()[0];
    EXPECT_TRUE(instance.IsActivated());
    // The instance's GetStaticValue gives an object or null, and the object's GetStaticValue gives
    // the number. Null is how a missing value differs from 0, so test it first.
    ASSERT_NE(instance.GetStaticValue(), nullptr);
    EXPECT_EQ(instance.GetStaticValue()->GetStaticValue(), 3u);
    EXPECT_EQ(instance.DiagClassTemplate().Id(), L"SessionCtrl");
    VDiagInstance& plain = *pVariant->DiagInstances()[1];
    EXPECT_FALSE(plain.IsActivated());
    EXPECT_EQ(plain.GetStaticValue(), nullptr);
    EXPECT_TRUE(plain.Services().empty());

    VService* pStart = pVariant->FindService(L"SessionCtrl.ExtendedSession.Start");
    ASSERT_NE(pStart, nullptr);
    // Compares addresses: the service must refer to the document's own protocol service, not to an
    // equal copy.
    EXPECT_EQ(&pStart->DiagClassServiceTemplate().ProtocolService(), pDoc->FindProtocolService(L"DSC"));
    EXPECT_EQ(RequestText(*pStart), L"10 03");
    // Each pair in the text is a from state and a to state, so Default leads to Extended and
    // Extended to itself. Programming starts no pair and is not among the preconditions.
    VStateManager& manager = pStart->Transitions().StateManager(*pSession);
    EXPECT_EQ(manager.GetExecutiveTransition(standard), &extended);
    EXPECT_EQ(manager.GetExecutiveTransition(extended), &extended);
    EXPECT_EQ(manager.GetExecutiveTransition(programming), nullptr);
    EXPECT_TRUE(manager.MayBeExecuted(standard));
    EXPECT_TRUE(manager.MayBeExecuted(extended));
    EXPECT_FALSE(manager.MayBeExecuted(programming));
}

TEST(LoaderValidTest, AnEmptyObjectIsAnEmptyDocument) {
    const auto pDoc = Load("{}");
    ASSERT_NE(pDoc, nullptr);
    EXPECT_TRUE(pDoc->Variants().empty());
    EXPECT_TRUE(pDoc->StateGroups().empty());
    // With no language declared, GetDefault still returns a language, so callers need no check for
    // an empty set.
    EXPECT_EQ(pDoc->Languages().GetDefault().Id(), 0u);
}

TEST(LoaderValidTest, FirstDeclaredLanguageIsTheDefaultWithoutDefaultLanguage) {
    const auto pDoc = Load(R"({"languages": [ { "id": 7 }, { "id": 1031 } ]})");
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(pDoc->Languages().GetDefault().Id(), 7u);
    // A language without a name takes its id, written in decimal, as its name.
    EXPECT_EQ(pDoc->Languages().All()[0]->Name(), L"7");
}

// The transitions list B before A while the groups are declared A before B, so neither the
// declaration order nor sorting by id gives the expected managers.
TEST(LoaderValidTest, GroupsOfTransitionsKeepTheFileOrder) {
    const auto pDoc = Load(R"({
  "stateGroups": [ { "id": "A", "states": [ { "id": "x" } ] }, { "id": "B", "states": [ { "id": "y" } ] } ],
  "protocolServices": [ { "id": "P", "request": "10" } ],
  "variants": [ { "id": "V", "classes": [ { "id": "C", "instances": [ { "id": "I", "services": [
    { "id": "S", "protocolService": "P",
      "transitions": { "B": [ ["y", "y"] ], "A": [ ["x", "x"] ] }, "preconditions": { "A": ["x"] } } ] } ] } ] } ]
})");
    ASSERT_NE(pDoc, nullptr);
    VService& service = *pDoc->Variants()[0]->FindService(L"C.I.S");
    const auto& managers = service.Transitions().Managers();
    ASSERT_EQ(managers.size(), 2u);
    EXPECT_EQ(managers[0]->StateGroup().Id(), L"B");
    EXPECT_EQ(managers[1]->StateGroup().Id(), L"A");
    EXPECT_EQ(managers[1]->Preconditions().size(), 1u);
}

// Alternatives stand beside the first transition from their state, which
// stays the one the chart asks for, and go back out as they came in.
TEST(LoaderValidTest, AlternativeTransitionsKeepTheFirstAsTheTransition) {
    const std::string text = R"({
  "stateGroups": [ { "id": "Security", "states": [ { "id": "Locked" }, { "id": "SeedSent" }, { "id": "Unlocked" } ] } ],
  "protocolServices": [ { "id": "P", "request": "27 02" } ],
  "variants": [ { "id": "V", "classes": [ { "id": "C", "instances": [ { "id": "I", "services": [
    { "id": "S", "protocolService": "P",
      "alternativeTransitions": { "Security": [ ["SeedSent", "Locked", "KeyAccepted = 0"], ["SeedSent", "SeedSent"] ] },
      "transitions": { "Security": [ ["SeedSent", "Unlocked"] ] } } ] } ] } ] } ]
})";
    const auto pDoc = Load(text);
    ASSERT_NE(pDoc, nullptr);
    VStateGroup& security = *pDoc->FindStateGroup(L"Security");
    VService& service = *pDoc->Variants()[0]->FindService(L"C.I.S");
    EXPECT_EQ(service.Transitions().StateManager(security).GetExecutiveTransition(*security.States().Find(L"SeedSent")),
              security.States().Find(L"Unlocked"));
    EXPECT_THAT(NDocumentText::Transitions(service, security), ::testing::ElementsAre(L"SeedSent->Unlocked"));
    EXPECT_THAT(NDocumentText::Alternatives(service, security),
                ::testing::ElementsAre(L"SeedSent->Locked if KeyAccepted = 0", L"SeedSent->SeedSent"));

    const std::string written = WriteEcuDocJson(*pDoc);
    EXPECT_THAT(written, ::testing::HasSubstr("\"alternativeTransitions\""));
    const auto pAgain = Load(written);
    ASSERT_NE(pAgain, nullptr);
    EXPECT_EQ(WriteEcuDocJson(*pAgain), written);
}

struct RequestCase {
    const char* text;
    std::vector<std::uint8_t> bytes;
};

// gtest finds this through argument-dependent lookup, so it must stay in the namespace of
// RequestCase.
void PrintTo(const RequestCase& c, std::ostream* pOut) {
    *pOut << '"' << c.text << '"';
}

class LoaderRequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(LoaderRequestTest, HexPairsWithOrWithoutSingleBlanks) {
    // The text is put between the quotes of a JSON string unescaped, so a case must not contain a
    // quote or a backslash.
    const auto pDoc =
        Load(std::string(R"({"protocolServices": [ { "id": "P", "request": ")") + GetParam().text + "\" } ]}");
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(pDoc->ProtocolServices()[0]->Request(), GetParam().bytes);
}

// Blanks may separate some pairs and be absent between others, as in "22 F190", and lower-case
// digits are read like upper-case ones.
INSTANTIATE_TEST_SUITE_P(Cases, LoaderRequestTest,
                         ::testing::Values(RequestCase{"10", {0x10}}, RequestCase{"10 03", {0x10, 0x03}},
                                           RequestCase{"1003", {0x10, 0x03}},
                                           RequestCase{"22 F190", {0x22, 0xF1, 0x90}},
                                           RequestCase{"2e f1 a0", {0x2E, 0xF1, 0xA0}},
                                           RequestCase{"00 FF", {0x00, 0xFF}},
                                           // A request without bytes, as ODX requests without leading constants.
                                           RequestCase{"", {}}));

// The raw string keeps the backslash in the second state's id, so the loader decodes that escape,
// while the transition writes the same id in UTF-8. Both must give one id.
TEST(LoaderValidTest, Utf8NamesBecomeUtf16WithSurrogatePairs) {
    // "Zündung" (umlaut), "Κλειδί" (Greek), "診断" (CJK), an emoji outside the
    // Basic Multilingual Plane, and a non-ASCII id used in a transition.
    const auto pDoc = Load(R"({
  "languages": [ { "id": 1031, "name": "Deutsch" }, { "id": 1032, "name": "Ελληνικά" }, { "id": 1041 } ],
  "stateGroups": [ { "id": "Zündung",
    "name": { "1031": "Zündung", "1032": "Κλειδί", "1041": "診断" },
    "states": [ { "id": "Aus", "name": "Aus 🔒" }, { "id": "Ein\u00e4" } ] } ],
  "protocolServices": [ { "id": "P", "request": "10" } ],
  "variants": [ { "id": "V", "classes": [ { "id": "C", "instances": [ { "id": "I", "services": [
    { "id": "S", "protocolService": "P", "transitions": { "Zündung": [ ["Aus", "Einä"] ] } } ] } ] } ] } ]
})");
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(pDoc->Languages().Find(1032)->Name(), L"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac");
    VStateGroup* pGroup = pDoc->FindStateGroup(L"Z\u00fcndung");
    ASSERT_NE(pGroup, nullptr);
    EXPECT_EQ(std::wstring(pGroup->GetName(1031)), L"Z\u00fcndung");
    EXPECT_EQ(std::wstring(pGroup->GetName(1032)), L"\u039a\u03bb\u03b5\u03b9\u03b4\u03af");
    EXPECT_EQ(std::wstring(pGroup->GetName(1041)), L"\u8a3a\u65ad");
    // Spelled as units because a literal would hold a single unit where wchar_t has 32 bits.
    // U+1F512 minus 0x10000 is 0xF512; its upper ten bits, 0x3D, are added to 0xD800 and its lower
    // ten, 0x112, to 0xDC00.
    const std::wstring lock = {L'A', L'u', L's', L' ', static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDD12)};
    VState& off = *pGroup->States().Find(L"Aus");
    EXPECT_EQ(std::wstring(off.GetName(1031)), lock);
    VState* pOn = pGroup->States().Find(L"Ein\u00e4");  // written as an escape in the file
    ASSERT_NE(pOn, nullptr);
    VService& service = *pDoc->Variants()[0]->FindService(L"C.I.S");
    EXPECT_EQ(service.Transitions().StateManager(*pGroup).GetExecutiveTransition(off), pOn);
}

// The reader converts names into strings it keeps from one name to the next;
// a name with fewer languages than the one before must not keep any of its
// texts, and a longer text must not be cut to a shorter one's length.
TEST(LoaderValidTest, NamesOfEveryLengthKeepOnlyTheirOwnTexts) {
    // The order of the states matters: A has three texts, given as 3, 1, 2, then B has one that is
    // longer, C has none, and D has two, one of them empty.
    const auto pDoc = Load(R"({
  "languages": [ { "id": 1 }, { "id": 2 }, { "id": 3 } ],
  "stateGroups": [ { "id": "G", "states": [
    { "id": "A", "name": { "3": "three", "1": "one", "2": "two" } },
    { "id": "B", "name": { "2": "zwei, longer than before" } },
    { "id": "C", "name": { } },
    { "id": "D", "name": { "1": "", "3": "drei" } } ] } ]
})");
    ASSERT_NE(pDoc, nullptr);
    const VStateCollection& states = pDoc->StateGroups()[0]->States();
    struct VExpected {
        const wchar_t* state;
        std::vector<std::pair<unsigned int, std::wstring>> texts;
    };
    for (const VExpected& expected : {VExpected{L"A", {{1, L"one"}, {2, L"two"}, {3, L"three"}}},
                                      VExpected{L"B", {{2, L"zwei, longer than before"}}}, VExpected{L"C", {}},
                                      VExpected{L"D", {{1, L""}, {3, L"drei"}}}}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(expected.state)));
        const VState* pState = states.Find(expected.state);
        ASSERT_NE(pState, nullptr);
        std::vector<std::pair<unsigned int, std::wstring>> texts;
        for (const auto& [language, text] : pState->Name().PerLanguage()) {
            texts.emplace_back(language, std::wstring(text));
        }
        // The whole list is compared because GetName would hide differences: for D it gives an
        // empty text for language 1, which is stored, and for language 2, which falls back to the
        // default, 1.
        EXPECT_EQ(texts, expected.texts);
    }
}

TEST(LoaderValidTest, EscapedSurrogatePairsBecomeThePair) {
    // The raw string passes both escapes on to the loader. No language is declared, so the name is
    // asked for with id 0; a plain string answers for any id.
    const auto pDoc = Load(R"({"stateGroups": [ { "id": "G", "name": "\ud83d\ude00" } ]})");
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(std::wstring(pDoc->StateGroups()[0]->GetName(0)),
              (std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)}));
}

TEST(LoaderFileTest, FileMessagesNameTheFile) {
    const NTestEnvironment::VScratchDir dir("loader");
    const std::filesystem::path file = dir.AddFile("bad.json", R"({"variants": [ { "id": 1 } ]})");
    const VLoadResult result = LoadEcuDocFile(file);
    EXPECT_EQ(result.doc, nullptr);
    EXPECT_EQ(result.error, file.string() + ":1:24: /variants/0/id: must be a string, not number");
}

TEST(LoaderFileTest, AByteOrderMarkIsSkipped) {
    const NTestEnvironment::VScratchDir dir("loader");
    // An ordinary literal, since a raw one would not turn the escapes into bytes. The last escape
    // ends at the brace; a hex digit in its place would be taken into the escape.
    const VLoadResult result =
        LoadEcuDocFile(dir.AddFile("bom.json", "\xEF\xBB\xBF{\"variants\": [ { \"id\": \"V\" } ]}"));
    EXPECT_EQ(result.error, "");
    ASSERT_NE(result.doc, nullptr);
    EXPECT_NE(result.doc->FindVariant(L"V"), nullptr);
}

class BodyControllerTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can use mpDoc and
    // mpVariant without checking them.
    void SetUp() override {
        VLoadResult result = LoadEcuDocFile(LUMIVAR_SOURCE_DIR "/examples/body-controller.json");
        ASSERT_EQ(result.error, "");
        mpDoc = std::move(result.doc);
        ASSERT_NE(mpDoc, nullptr);
        ASSERT_EQ(mpDoc->Variants().size(), 1u);
        mpVariant = mpDoc->Variants()[0].get();
    }

    // Both ids must exist in the example, because the results of the two lookups are dereferenced
    // without a null check.
    VState& State(const wchar_t* pGroup, const wchar_t* pState) {
        return *mpDoc->FindStateGroup(pGroup)->States().Find(pState);
    }

    std::unique_ptr<VEcuDoc> mpDoc;
    // Points into mpDoc, which owns the variant, so it is valid while mpDoc keeps its document.
    VVariant* mpVariant = nullptr;
};

TEST_F(BodyControllerTest, HasTheGroupsLanguagesAndServicesOfABodyController) {
    EXPECT_EQ(mpDoc->Languages().GetDefault().Id(), 1033u);
    ASSERT_NE(mpDoc->Languages().Find(1031), nullptr);
    EXPECT_EQ(StateIds(*mpDoc->FindStateGroup(L"Session")),
              (std::vector<std::wstring>{L"Default", L"Extended", L"Programming"}));
    ASSERT_NE(mpDoc->FindStateGroup(L"SecurityAccess"), nullptr);
    // Lower bounds here and for the services let the example grow, whereas the Session states are
    // compared exactly.
    EXPECT_GE(mpDoc->FindStateGroup(L"SecurityAccess")->States().Size(), 3u);
    EXPECT_STREQ(mpVariant->GetName(1031), L"Karosseriesteuerger\u00e4t");
    std::size_t services = 0;
    for (const VDiagInstance* pInstance : mpVariant->DiagInstances()) {
        services += pInstance->Services().size();
    }
    EXPECT_GE(services, 12u);
}

TEST_F(BodyControllerTest, SessionsAndSecurityAccessBehave) {
    VService& extended = *mpVariant->FindService(L"SessionControl.ExtendedSession.Start");
    VService& sendKey = *mpVariant->FindService(L"SecurityAccess.Level1Key.Send");
    VStateGroup& session = *mpDoc->FindStateGroup(L"Session");
    VStateGroup& security = *mpDoc->FindStateGroup(L"SecurityAccess");
    EXPECT_EQ(RequestText(extended), L"10 03");
    EXPECT_EQ(RequestText(sendKey), L"27 02");
    EXPECT_EQ(extended.Transitions().StateManager(session).GetExecutiveTransition(State(L"Session", L"Default")),
              &State(L"Session", L"Extended"));
    EXPECT_FALSE(extended.Transitions().StateManager(session).MayBeExecuted(State(L"Session", L"Programming")));
    VStateManager& keyManager = sendKey.Transitions().StateManager(security);
    EXPECT_EQ(keyManager.GetExecutiveTransition(State(L"SecurityAccess", L"SeedRequested1")),
              &State(L"SecurityAccess", L"Unlocked1"));
    EXPECT_FALSE(keyManager.MayBeExecuted(State(L"SecurityAccess", L"Locked")));
    EXPECT_STREQ(sendKey.GetName(1031), L"Schl\u00fcssel senden");
    EXPECT_STREQ(sendKey.GetName(1033), L"Send key");
}

TEST_F(BodyControllerTest, StaticValuesWiderThanOneByteAndAnInactiveInstance) {
    EXPECT_EQ(RequestText(*mpVariant->FindService(L"BodyFunctions.RearWindowLift.Calibrate")), L"31 01 02 03");
    EXPECT_EQ(RequestText(*mpVariant->FindService(L"FaultMemory.AllGroups.Clear")), L"14 FF FF FF");
    VService& lighting = *mpVariant->FindService(L"BodyFunctions.ComfortLighting.Read");
    // An inactive instance is still in the document and its services are still found; IsActivated
    // is where the difference shows.
    EXPECT_FALSE(lighting.DiagInstance().IsActivated());
    EXPECT_STREQ(lighting.DiagInstance().GetName(1031), L"Komfortbeleuchtung au\u00dfen");
}

}  // namespace

namespace {

// A reader of the file cannot tell the states apart by name: each shared
// name is a warning, in the detection's order; names without clash give none.
TEST(LoaderWarningTest, StatesThatShareANameAreReported) {
    const VLoadResult result = LoadEcuDocText(R"({
  "languages": [ { "id": 1033, "name": "English" }, { "id": 1031, "name": "Deutsch" } ],
  "stateGroups": [
    { "id": "Session", "states": [ { "id": "Default" }, { "id": "Extended" } ] },
    { "id": "Security",
      "states": [ { "id": "Locked", "name": { "1033": "Locked", "1031": "Gesperrt" } },
                  { "id": "Blocked", "name": { "1033": "Blocked", "1031": "Gesperrt" } },
                  { "id": "Tab", "name": "A\tB" }, { "id": "Tab2", "name": "A\tB" } ] } ]
})",
                                              "clash.json");
    // Warnings do not stop the load: the document comes back along with them.
    ASSERT_NE(result.doc, nullptr) << result.error;
    // The match is exact in count and order. Locked and Blocked clash in 1031 but differ in 1033,
    // which gives one message. Tab and Tab2 have plain strings as names, so they clash in both
    // languages and give two, with 1031 before 1033 although the text declares 1033 first. The tab
    // character appears in the message as an escape.
    EXPECT_THAT(result.warnings,
                ::testing::ElementsAre(
                    "clash.json: warning: state group 'Security': states 'Locked', 'Blocked' share the name "
                    "\"Gesperrt\" in language 1031",
                    "clash.json: warning: state group 'Security': states 'Tab', 'Tab2' share the name \"A\\x09B\" "
                    "in language 1031",
                    "clash.json: warning: state group 'Security': states 'Tab', 'Tab2' share the name \"A\\x09B\" "
                    "in language 1033"));
    EXPECT_TRUE(LoadEcuDocText(kExample, "good.json").warnings.empty());
}

}  // namespace

// "-0" is the number zero, where an unsigned integer is asked for too.
TEST(LoaderValid, MinusZeroIsZero) {
    const std::unique_ptr<VEcuDoc> pDoc = Load(R"({ "stateGroups": [ { "id": "G", "states": [ { "id": "A" } ] } ],
      "variants": [ { "id": "V", "classes": [ { "id": "C", "instances": [ { "id": "I", "staticValue": -0 } ] } ] } ] })");
    ASSERT_NE(pDoc, nullptr);
    VDiagInstance& instance = *pDoc->FindVariant(L"V")->DiagInstances()[0];
    ASSERT_NE(instance.GetStaticValue(), nullptr);
    EXPECT_EQ(instance.GetStaticValue()->GetStaticValue(), 0u);
}
