// lumivar diff: pairs of small descriptions that differ in one thing each
// give exactly that entry; a service moved to another key is one entry; the
// engine controller with four changes gives exactly those and what follows
// from them, in every format. (ODX files against their export:
// CliDiffOdxTest.cpp.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/cli/CliFixture.h"
#include "tests/cli/SarifLog.h"
#include "tests/support/Files.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using VJson = nlohmann::json;

// Each part a case below changes is written once, so that the text it
// replaces is found exactly.
const char* const kBase = R"({
  "languages": [ { "id": 1033, "name": "English" } ],
  "stateGroups": [
    { "id": "Session", "states": [
      { "id": "Default" }, { "id": "Extended" }, { "id": "Programming" }, { "id": "Spare" } ] },
    { "id": "Security", "states": [ { "id": "Locked" } ] }
  ],
  "protocolServices": [ { "id": "DSC", "request": "10" } ],
  "variants": [ { "id": "Ecu", "classes": [
    { "id": "Session", "instances": [
      { "id": "Extended", "staticValue": 3, "services": [ { "id": "Start", "protocolService": "DSC",
          "transitions": { "Session": [ ["Default", "Extended"], ["Extended", "Extended"] ] },
          "preconditions": { "Session": ["Default", "Extended"] } } ] },
      { "id": "Programming", "staticValue": 2, "services": [ { "id": "Start", "protocolService": "DSC",
          "transitions": { "Session": [ ["Extended", "Programming"], ["Programming", "Default"] ] },
          "preconditions": { "Session": ["Extended", "Programming"] } } ] } ] } ] } ]
})";

// Gives back the text with the single occurrence of `from` replaced. Both checks are EXPECT
// because gtest's ASSERT macros return from the function without a value and so do not compile in
// one that returns a string. A text that is not found is thus reported and the input comes back
// unchanged, so the calling test goes on with two equal versions.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    // When nothing is found, `at + 1` below wraps round to 0 and the second search covers the
    // whole text again. It finds nothing either, so a wrong `from` is reported once, by this
    // check.
    EXPECT_NE(at, std::string::npos) << from;
    // A second occurrence is an error because only the first would be edited, perhaps not the one
    // the case means. A `from` that fails here needs more of its surroundings, as many cases below
    // have.
    EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Matrix cells and findings are consequences of another change: one widened precondition also
// gives a changed cell. Telling them apart lets a case expect a single entry for a single edit.
// The entry must hold `kind` as a string, since a const JSON object cannot add an absent key and
// the conversion throws for another type.
bool IsDerived(const VJson& entry) {
    const std::string kind = entry["kind"];
    // `rfind` with position 0 can match only at the start, so this is a prefix test that takes in
    // both "finding-new" and "finding-gone".
    return kind == "matrix-cell-changed" || kind.rfind("finding-", 0) == 0;
}

// Runs the diff on two texts or two files and gives back what a test looks at. Both helpers use
// fixed file names in the work directory, so a second call in the same test overwrites the files
// of the first.
class VDiffTest : public VCliTest {
protected:
    // The entries of the JSON output, derived ones left out.
    std::vector<VJson> Entries(const std::string& oldText, const std::string& newText,
                               const std::vector<std::string>& options = {}) const {
        // The two versions go through real files because the command takes paths. The order
        // matters: the first file is OLD, the second NEW, and swapping them turns every addition
        // into a removal.
        std::vector<std::string> args{"diff", WriteWorkFile("old.json", oldText), WriteWorkFile("new.json", newText),
                                      "--format", "json"};
        args.insert(args.end(), options.begin(), options.end());
        const VCliResult result = Run(args);
        // Without --fail-on-diff, differences leave the status at 0, so any other status here
        // means the run itself failed. The output is still parsed afterwards, and a parse error
        // then throws and fails the test.
        EXPECT_EQ(result.mStatus, 0) << result.mErr;
        std::vector<VJson> entries;
        const VJson document = VJson::parse(result.mOut);
        // The order of the output is kept, which the tests that compare with ElementsAre rely on.
        for (const VJson& entry : document["changes"]) {
            if (!IsDerived(entry)) {
                entries.push_back(entry);
            }
        }
        return entries;
    }

    // The page `diff --format html` writes for two files; empty when it
    // fails.
    std::string Page(const std::string& oldFile, const std::string& newFile) const {
        // The relative output name must lead to the same file as WorkFile("diff.html") below, so
        // the command has to run with the work directory as its current one.
        const VCliResult result = Run({"diff", oldFile, newFile, "--format", "html", "-o", "diff.html"});
        EXPECT_EQ(result.mStatus, 0) << result.mErr;
        std::ifstream file(WorkFile("diff.html"));
        std::stringstream text;
        text << file.rdbuf();
        // An empty page keeps a file left by an earlier call from being taken for this run's
        // result. Marked then finds nothing in it.
        return result.mStatus == 0 ? text.str() : std::string();
    }
};

// What a case expects of its one entry; empty fields must be null.
struct VExpected {
    // The fields are filled by position in the case table, so their order is part of how each row
    // reads. Only the last has a default and may be left out.
    std::string mKind;
    std::string mStateGroup;
    std::string mState;
    std::string mService;
    std::string mOld;
    std::string mNew;
    std::string mVariant{};  // empty: none for what the document holds, else "Ecu"
};

// Turns the table's shorthand into what the JSON must hold. An entry with an empty string where
// null is due does not pass, because JSON null and "" compare unequal.
VJson OrNull(const std::string& text) {
    return text.empty() ? VJson(nullptr) : VJson(text);
}

// Each row edits one spot of the base text and expects one entry that is not derived, checked
// field by field. A new kind of change is covered by adding a row whose `mFrom` occurs exactly
// once in the base.
TEST_F(VDiffTest, EachKindOfChangeIsOneExactEntry) {
    struct VCase {
        const char* pWhat;
        std::string mFrom;
        std::string mTo;
        VExpected mExpected;
        // Most rows leave this out; those that change only a name or a language set it to false.
        bool mBehavioural = true;
    };
    // A service is named by class, instance and service ID joined with dots. Its expected request
    // is the protocol service's bytes followed by the static value: "10" and 3 give "10 03", and
    // the request row's 4 gives "10 04".
    const std::string extended = "Session.Extended.Start";
    const std::string programming = "Session.Programming.Start";
    const VCase cases[] = {
        {"state renamed",
         R"({ "id": "Spare" })",
         R"({ "id": "Spare", "name": "Reserve" })",
         {"state-renamed", "Session", "Spare", "", "Spare", "Reserve"},
         false},
        {"state added",
         R"({ "id": "Spare" } ])",
         R"({ "id": "Spare" }, { "id": "Safety" } ])",
         {"state-added", "Session", "Safety", "", "", ""}},
        {"state removed", R"(, { "id": "Spare" })", "", {"state-removed", "Session", "Spare", "", "", ""}},
        {"start state",
         R"({ "id": "Default" }, { "id": "Extended" },)",
         R"({ "id": "Extended" }, { "id": "Default" },)",
         {"start-state-changed", "Session", "", "", "Default", "Extended"}},
        {"group renamed",
         R"({ "id": "Session", "states")",
         R"({ "id": "Session", "name": "Sitzung", "states")",
         {"state-group-renamed", "Session", "", "", "Session", "Sitzung"},
         false},
        {"request",
         R"("staticValue": 3)",
         R"("staticValue": 4)",
         {"request-changed", "", "", extended, "10 03", "10 04"}},
        {"activation",
         R"({ "id": "Programming", "staticValue": 2)",
         R"({ "id": "Programming", "activated": false, "staticValue": 2)",
         {"activation-changed", "", "", programming, "activated", "not activated"}},
        {"transition added",
         R"(["Programming", "Default"] ])",
         R"(["Programming", "Default"], ["Default", "Default"] ])",
         {"transition-added", "Session", "Default", programming, "", "Default"}},
        {"transition removed",
         R"(["Default", "Extended"], ["Extended", "Extended"] ])",
         R"(["Default", "Extended"] ])",
         {"transition-removed", "Session", "Extended", extended, "Extended", ""}},
        {"transition retargeted",
         R"(["Programming", "Default"])",
         R"(["Programming", "Extended"])",
         {"transition-retargeted", "Session", "Programming", programming, "Default", "Extended"}},
        {"alternative transition added",
         R"("preconditions": { "Session": ["Extended", "Programming"] } })",
         R"("alternativeTransitions": { "Session": [ ["Programming", "Extended", "refused"] ] },
            "preconditions": { "Session": ["Extended", "Programming"] } })",
         {"alternative-transition-added", "Session", "Programming", programming, "", "Extended"}},
        {"group no longer seen",
         R"({ "id": "Ecu", "classes")",
         R"({ "id": "Ecu", "stateGroups": ["Session"], "classes")",
         {"variant-group-removed", "Security", "", "", "", ""}},
        {"variant renamed",
         R"({ "id": "Ecu", "classes")",
         R"({ "id": "Ecu", "name": "Engine", "classes")",
         {"variant-renamed", "", "", "", "Ecu", "Engine"},
         false},
        {"variant added",
         "} ] } ] } ] } ]\n}",
         "} ] } ] } ] }, { \"id\": \"Other\" } ]\n}",
         {"variant-added", "", "", "", "", "", "Other"}},
        {"group added",
         R"({ "id": "Security", "states": [ { "id": "Locked" } ] })",
         R"({ "id": "Security", "states": [ { "id": "Locked" } ] }, { "id": "Comm", "states": [ { "id": "On" } ] })",
         {"state-group-added", "Comm", "", "", "", ""}},
        {"group removed",
         R"(,
    { "id": "Security", "states": [ { "id": "Locked" } ] })",
         "",
         {"state-group-removed", "Security", "", "", "", ""}},
        {"language added",
         R"([ { "id": 1033, "name": "English" } ])",
         R"([ { "id": 1033, "name": "English" }, { "id": 1031, "name": "Deutsch" } ])",
         {"language-added", "", "", "", "", "Deutsch"},
         false},
        {"service name",
         R"({ "id": "Start", "protocolService": "DSC",
          "transitions": { "Session": [ ["Extended")",
         R"({ "id": "Start", "name": "Program", "protocolService": "DSC",
          "transitions": { "Session": [ ["Extended")",
         {"service-name-changed", "", "", programming, "Start", "Program"},
         false},
    };
    for (const VCase& row : cases) {
        SCOPED_TRACE(row.pWhat);
        const std::vector<VJson> entries = Entries(kBase, Replaced(kBase, row.mFrom, row.mTo));
        // This must be an ASSERT, since `front()` below is undefined on an empty list. It ends the
        // whole test, so the rows after a failing one do not run; the dump shows which entries
        // came instead.
        ASSERT_EQ(entries.size(), 1u) << VJson(entries).dump(1);
        const VJson& entry = entries.front();
        const VExpected& expected = row.mExpected;
        EXPECT_EQ(entry["kind"], expected.mKind);
        EXPECT_EQ(entry["behavioural"], row.mBehavioural);
        // States, state groups and languages belong to the description as a whole, so their
        // entries name no variant. The prefix "state" also covers the "state-group-" kinds, while
        // "start-state-changed" needs a test of its own.
        const bool ofTheDocument = expected.mKind.rfind("state", 0) == 0 ||
                                   expected.mKind.rfind("start-state", 0) == 0 ||
                                   expected.mKind.rfind("language", 0) == 0;
        // A variant given in the row wins: "variant-added" expects "Other". Otherwise
        // "state-added" expects null, through the empty string, and "request-changed" expects
        // "Ecu", the one variant of the base.
        EXPECT_EQ(entry["variant"], OrNull(!expected.mVariant.empty() ? expected.mVariant
                                           : ofTheDocument            ? ""
                                                                      : "Ecu"));
        EXPECT_EQ(entry["stateGroup"], OrNull(expected.mStateGroup));
        EXPECT_EQ(entry["state"], OrNull(expected.mState));
        EXPECT_EQ(entry["service"], OrNull(expected.mService));
        EXPECT_EQ(entry["old"], OrNull(expected.mOld));
        EXPECT_EQ(entry["new"], OrNull(expected.mNew));
    }
}

// The inner replacement has to run first and makes both precondition lists read the same. The
// outer search therefore includes the closing brackets that follow only the last service; without
// them it would find two places and Replaced would report it.
TEST_F(VDiffTest, PreconditionsWidenAndNarrowByTheStatesTheyGainAndLose) {
    // Extended.Start may now run in Programming and no longer in Default;
    // Programming.Start loses its preconditions, so may run anywhere.
    const std::string changed = Replaced(Replaced(kBase, R"("preconditions": { "Session": ["Default", "Extended"] })",
                                                  R"("preconditions": { "Session": ["Extended", "Programming"] })"),
                                         R"(,
          "preconditions": { "Session": ["Extended", "Programming"] } } ] } ] } ] } ])",
                                         R"( } ] } ] } ] } ])");
    // Extended.Start goes from {Default, Extended} to {Extended, Programming}, so it gains
    // Programming and loses Default: two entries for one edit, the widening first.
    // Programming.Start had {Extended, Programming} and gains the rest of the four states, Default
    // and Spare.
    const std::vector<VJson> entries = Entries(kBase, changed);
    std::vector<std::string> seen;
    // The states are compared as dumped JSON, so their order counts as well: Default before Spare,
    // as the group declares them.
    for (const VJson& entry : entries) {
        seen.push_back(entry["kind"].get<std::string>() + " " + entry["service"].get<std::string>() + " " +
                       entry["states"].dump());
    }
    EXPECT_THAT(seen, ElementsAre(R"(precondition-widened Session.Extended.Start ["Programming"])",
                                  R"(precondition-narrowed Session.Extended.Start ["Default"])",
                                  R"(precondition-widened Session.Programming.Start ["Default","Spare"])"));
}

// The text differs in a state's name and a language's name. Ignoring names leaves one of the two
// entries and ignoring texts leaves none, so the second option takes in what the first leaves out
// here. Only the numbers are checked, not which entry stays.
TEST_F(VDiffTest, NamesAndTextsCanBeLeftOut) {
    const std::string renamed = Replaced(Replaced(kBase, R"({ "id": "Spare" })", R"({ "id": "Spare", "name": "R" })"),
                                         R"("name": "English")", R"("name": "Englisch")");
    EXPECT_EQ(Entries(kBase, renamed).size(), 2u);
    EXPECT_EQ(Entries(kBase, renamed, {"--ignore", "names"}).size(), 1u);
    EXPECT_EQ(Entries(kBase, renamed, {"--ignore", "texts"}).size(), 0u);
}

// The edit touches the instance's ID only. The state that is also called Programming keeps its ID,
// so the service's transitions, preconditions and request stay the same, and the two keys can be
// paired as one service.
TEST_F(VDiffTest, AServiceMovedToAnotherKeyIsRenamedUnlessTurnedOff) {
    const std::string moved =
        Replaced(kBase, R"({ "id": "Programming", "staticValue")", R"({ "id": "Flash", "staticValue")");
    const std::vector<VJson> entries = Entries(kBase, moved);
    // Guards the `entries[0]` reads below, which are undefined on an empty list.
    ASSERT_EQ(entries.size(), 1u) << VJson(entries).dump(1);
    EXPECT_EQ(entries[0]["kind"], "service-renamed");
    EXPECT_EQ(entries[0]["oldService"], "Session.Programming.Start");
    EXPECT_EQ(entries[0]["service"], "Session.Flash.Start");
    // The service does the same as before under its new key, so the move does not count as a
    // change in behaviour.
    EXPECT_EQ(entries[0]["behavioural"], false);

    std::vector<std::string> kinds;
    // With pairing off, the same edit is reported as an unrelated addition and removal, the added
    // service first.
    for (const VJson& entry : Entries(kBase, moved, {"--renames", "off"})) {
        kinds.push_back(entry["kind"].get<std::string>() + " " + entry["service"].get<std::string>());
    }
    EXPECT_THAT(kinds, ElementsAre("service-added Session.Flash.Start", "service-removed Session.Programming.Start"));

    // Moved and changed is no rename.
    const std::string movedAndChanged = Replaced(moved, R"("staticValue": 2)", R"("staticValue": 5)");
    // The static value 5 turns the request from 10 02 into 10 05, so the two services no longer
    // match and two entries are left in place of one rename.
    EXPECT_EQ(Entries(kBase, movedAndChanged).size(), 2u);
}

// The text with the first `from` after the first `anchor` replaced.
std::string ReplacedAfter(std::string text, const std::string& anchor, const std::string& from, const std::string& to) {
    // An anchor that is not found gives npos as the start, and a search from npos finds nothing.
    // The check below thus catches a wrong anchor too, though its message shows `from`.
    const std::size_t at = text.find(from, text.find(anchor));
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Shares one edited pair of files among the output formats, so each format is held to the same
// list of entries. Unlike Entries, these tests keep the derived ones.
class VEngineDiffTest : public VDiffTest {
protected:
    // The engine controller with one transition retargeted and one
    // precondition widened in EngineDiesel, one request changed (for every
    // variant) and one state added.
    VEngineDiffTest() {
        // This runs in the constructor, before gtest calls SetUp, so Example and WriteWorkFile
        // must already work once the base class is constructed. If the example cannot be read, the
        // text is empty and each replacement below reports its own failure.
        std::ifstream file(Example("engine-controller.json"));
        std::stringstream text;
        text << file.rdbuf();
        std::string changed = text.str();
        changed =
            Replaced(changed, R"({"id": "None", "name": {"1033": "No communication", "1031": "Keine Kommunikation"}})",
                     R"({"id": "None", "name": {"1033": "No communication", "1031": "Keine Kommunikation"}},
        {"id": "Silent", "name": "Silent"})");
        changed =
            Replaced(changed, R"({"id": "IoControl", "request": "2F"})", R"({"id": "IoControl", "request": "2F 01"})");
        // The transition is matched as a bare pair of states, so the anchor ties the edit to this
        // one service instead of asking for a pair that is unique in the file.
        changed = ReplacedAfter(changed, R"("id": "DisableRxTx")", R"(["RxOnly", "None"])", R"(["RxOnly", "RxTx"])");
        changed = ReplacedAfter(changed, R"("id": "IdleSpeed")", R"("Security": ["Level1"])",
                                R"("Security": ["Level1", "Level3"])");
        // OLD is the example itself, read in place; only the edited copy goes to the work
        // directory.
        mOld = Example("engine-controller.json");
        mNew = WriteWorkFile("engine-new.json", changed);
        // Kept so that tests can work out on which line of NEW a change stands, instead of writing
        // down a number that each edit of the example would shift.
        mNewText = changed;
    }

    VCliResult Diff(const std::string& format) const {
        // With --fail-on-diff a successful run that finds changes ends with status 1, which is
        // what the callers expect; 0 would mean that no difference was seen.
        return Run({"diff", mOld, mNew, "--format", format, "--fail-on-diff"});
    }

    std::string mOld;
    std::string mNew;
    std::string mNewText;
};

// kind, variant, group, state, service, old, new
const std::vector<std::string> kEngineEntries = {
    "state-added - Communication Silent - - -",
    "request-changed EngineDiesel - - Data.ThrottleActuator.Control 2F 03 01|2F 01 03 01",
    "precondition-widened EngineDiesel Security - Data.IdleSpeed.Write - -",
    "matrix-cell-changed EngineDiesel Security Level3 Data.IdleSpeed.Write ✗|✓",
    "transition-retargeted EngineDiesel Communication RxOnly CommCtrl.DisableRxTx.Control None|RxTx",
    "matrix-cell-changed EngineDiesel Communication RxOnly CommCtrl.DisableRxTx.Control → No communication|→ Receive and "
    "transmit",
    "finding-new EngineDiesel Communication Silent - -|unreachable-state",
    "request-changed EngineHybrid - - Data.ThrottleActuator.Control 2F 03 01|2F 01 03 01",
    "finding-new EngineHybrid Communication Silent - -|unreachable-state",
    "request-changed EngineService - - Data.ThrottleActuator.Control 2F 03 01|2F 01 03 01",
    "finding-new EngineService Communication Silent - -|unreachable-state",
};

// Puts an entry into the one-line form of kEngineEntries, with "-" for null. The added state has
// no variant, service, old or new and becomes "state-added - Communication Silent - - -". A new
// finding has only a new value, so its line ends in "-|unreachable-state".
std::string EntryLine(const VJson& entry) {
    const auto text = [&](const char* pField) {
        return entry[pField].is_null() ? std::string("-") : entry[pField].get<std::string>();
    };
    std::string line =
        text("kind") + " " + text("variant") + " " + text("stateGroup") + " " + text("state") + " " + text("service");
    // Old and new are joined by a bar as soon as one of them is set; when both are null the line
    // ends in " - -" instead. The expected lines must follow the same rule.
    if (!entry["old"].is_null() || !entry["new"].is_null()) {
        line += " " + (entry["old"].is_null() ? std::string("-") : text("old")) + "|" + text("new");
    }
    // Asks the entry again instead of looking at `line`, which may end in "-" for other reasons,
    // such as an entry without a service.
    return entry["old"].is_null() && entry["new"].is_null() ? line + " - -" : line;
}

TEST_F(VEngineDiffTest, JsonHasExactlyTheChangesAndWhatFollowsFromThem) {
    const VCliResult result = Diff("json");
    EXPECT_EQ(result.mStatus, 1);
    const VJson document = VJson::parse(result.mOut);
    std::vector<std::string> lines;
    for (const VJson& entry : document["changes"]) {
        lines.push_back(EntryLine(entry));
    }
    // Order is part of the expectation: the description's own change comes first, then the
    // variants one after another, each derived cell right after the change it follows from.
    EXPECT_THAT(lines, ElementsAreArray(kEngineEntries));
    // EntryLine leaves out the list of states, so the widened precondition, third in the list, has
    // it checked here.
    EXPECT_EQ(document["changes"][2]["states"], VJson::array({"Level3"}));
    // All eleven entries count as behavioural, the derived cells and findings included.
    EXPECT_EQ(document["behavioural"], kEngineEntries.size());
}

TEST_F(VEngineDiffTest, TheOtherWayRoundTheFindingsGoAndTheStateIsRemoved) {
    // There is no --fail-on-diff here, so the status is 0 although the files differ.
    const VCliResult result = Run({"diff", mNew, mOld, "--format", "json"});
    EXPECT_EQ(result.mStatus, 0);
    const VJson document = VJson::parse(result.mOut);
    std::vector<std::string> kinds;
    for (const VJson& entry : document["changes"]) {
        kinds.push_back(entry["kind"].get<std::string>() + " " +
                        (entry["variant"].is_null() ? "-" : entry["variant"].get<std::string>()));
    }
    // Going back, the state Silent disappears once for the description, and with it the finding
    // that it cannot be reached, once in each of the three variants.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "state-removed -"), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "finding-gone EngineDiesel"), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "finding-gone EngineHybrid"), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "finding-gone EngineService"), 1);
    // The other seven are three requests, one precondition, one transition and two matrix cells.
    // Only the total is checked, which shows that no entry is dropped or doubled in this
    // direction.
    EXPECT_EQ(kinds.size(), kEngineEntries.size());
}

TEST_F(VEngineDiffTest, TextIsALineAChangeGroupedByVariantAndGroup) {
    const VCliResult result = Diff("text");
    EXPECT_EQ(result.mStatus, 1);
    std::vector<std::string> kinds;
    std::vector<std::string> headings;
    // Lines are sorted by how they begin: a heading starts with "In ", an entry with the path of
    // NEW. Others, such as the closing total, are passed over here.
    for (const std::string& line : Lines(result.mOut)) {
        if (line.rfind("In ", 0) == 0) {
            headings.push_back(line);
        } else if (line.rfind(mNew, 0) == 0) {
            // The kind stands in the last pair of brackets, hence the search from the end. With
            // "[" at position p in a line of n characters, n - p - 2 leaves out both brackets;
            // this relies on "]" being the last character.
            kinds.push_back(line.substr(line.rfind('[') + 1, line.size() - line.rfind('[') - 2));
        }
    }
    std::vector<std::string> expected;
    for (const std::string& entry : kEngineEntries) {
        // The first word of an expected line is its kind, so the one list serves this format too.
        expected.push_back(entry.substr(0, entry.find(' ')));
    }
    EXPECT_THAT(kinds, ElementsAreArray(expected));
    EXPECT_THAT(
        headings,
        ElementsAre("In state group \"Communication\":", "In variant \"EngineDiesel\":",
                    "In variant \"EngineDiesel\", state group \"Security\":",
                    "In variant \"EngineDiesel\", state group \"Communication\":", "In variant \"EngineHybrid\":",
                    "In variant \"EngineHybrid\", state group \"Communication\":", "In variant \"EngineService\":",
                    "In variant \"EngineService\", state group \"Communication\":"));
    // The place is the line of the retargeted transition, then its pointer.
    const std::size_t at = mNewText.find(R"(["RxOnly", "RxTx"])", mNewText.find(R"("id": "DisableRxTx")"));
    const long line = 1 + std::count(mNewText.begin(), mNewText.begin() + static_cast<long>(at), '\n');
    // The numbers in the pointer count from 0, so the final 1 is the second pair of the service's
    // Communication transitions. The whole line is compared up to its line break, so nothing may
    // follow the kind.
    EXPECT_THAT(result.mOut,
                HasSubstr(mNew + ":" + std::to_string(line) +
                          ": /variants/0/classes/3/instances/2/services/0/transitions/Communication/1: service "
                          "\"CommCtrl.DisableRxTx.Control\" in group \"Communication\": from \"RxOnly\" leads to "
                          "\"RxTx\", was \"None\" [transition-retargeted]\n"));
    EXPECT_EQ(Lines(result.mOut).back(), "11 changes, 11 of them behavioural");
}

TEST_F(VEngineDiffTest, MarkdownHasASectionPerVariantWithTablesOfTransitionsAndPreconditions) {
    const VCliResult result = Diff("markdown");
    EXPECT_EQ(result.mStatus, 1);
    const std::vector<std::string> lines = Lines(result.mOut);
    // Compares whole lines, so the numbers below also fail on a heading or row that is repeated or
    // has extra characters.
    const auto has = [&](const std::string& line) { return std::count(lines.begin(), lines.end(), line); };
    EXPECT_EQ(has("## Description"), 1);
    EXPECT_EQ(has("## Variant `EngineDiesel`"), 1);
    EXPECT_EQ(has("## Variant `EngineHybrid`"), 1);
    EXPECT_EQ(has("## Variant `EngineService`"), 1);
    // Once in the whole output, because only EngineDiesel has a changed transition; the same holds
    // for the preconditions. Findings has a heading in each variant, since Silent is unreachable
    // in all three.
    EXPECT_EQ(has("### Transitions"), 1);
    EXPECT_EQ(has("| `CommCtrl.DisableRxTx.Control` | `Communication` | `RxOnly` | `None` | `RxTx` | "
                  "transition-retargeted |"),
              1);
    EXPECT_EQ(has("### Preconditions"), 1);
    EXPECT_EQ(has("| `Data.IdleSpeed.Write` | `Security` | may now run in | `Level3` |"), 1);
    EXPECT_EQ(has("| `Data.IdleSpeed.Write` | `Security` | `Level3` | ✗ | ✓ |"), 1);
    EXPECT_EQ(has("### Findings"), 3);
}

TEST_F(VEngineDiffTest, SarifHasANoteAtEachChangeInNew) {
    const VCliResult result = Diff("sarif");
    EXPECT_EQ(result.mStatus, 1);
    const VJson log = VJson::parse(result.mOut);
    ExpectSarif(log, kEngineEntries.size());
    const VJson& results = log["runs"][0]["results"];
    std::vector<std::string> rules;
    for (const VJson& entry : results) {
        rules.push_back(entry["ruleId"]);
        EXPECT_EQ(entry["level"], "note");
        // The URI must end with the file's name: the position where it is found has to equal the
        // URI's length less the 15 characters of the name. What stands before it depends on the
        // work directory and is left open.
        EXPECT_EQ(entry["locations"][0]["physicalLocation"]["artifactLocation"]["uri"].get<std::string>().find(
                      "engine-new.json"),
                  entry["locations"][0]["physicalLocation"]["artifactLocation"]["uri"].get<std::string>().size() -
                      std::string("engine-new.json").size());
    }
    std::vector<std::string> expected;
    for (const std::string& entry : kEngineEntries) {
        expected.push_back(entry.substr(0, entry.find(' ')));
    }
    EXPECT_THAT(rules, ElementsAreArray(expected));
    // The retargeted transition is shown on the line that holds it.
    const std::size_t at = mNewText.find(R"(["RxOnly", "RxTx"])", mNewText.find(R"("id": "DisableRxTx")"));
    const long line = 1 + std::count(mNewText.begin(), mNewText.begin() + static_cast<long>(at), '\n');
    // Index 4 is the retargeted transition, fifth in kEngineEntries; the comparison of the rules
    // above has confirmed that the results keep that order.
    EXPECT_EQ(results[4]["locations"][0]["physicalLocation"]["region"]["startLine"], line);
}

// The titles of the SVG groups of `kind` ("node", "edge") that carry `mark`,
// edges with their first label line, per chart section of the page.
std::vector<std::string> Marked(const std::string& page, const std::string& kind, const std::string& mark) {
    std::vector<std::string> marked;
    const std::string tag = "class=\"" + kind + " " + mark + "\">";
    for (std::size_t at = page.find(tag); at != std::string::npos; at = page.find(tag, at + 1)) {
        // The nearest section start before the mark is the chart it is drawn in, provided each
        // chart section carries the attribute. The 14 further down is the length of this search
        // text, just as the 7 below is that of the title tag.
        const std::size_t section = page.rfind("data-variant=\"", at);
        const std::size_t title = page.find("<title>", at) + 7;
        std::string text = page.substr(title, page.find("</title>", title) - title);
        // An edge's title has its arrow escaped as "&#45;&gt;", and this turns it back into "->".
        // Other entities stay as they are.
        for (const auto& [from, to] : {std::pair{"&#45;", "-"}, std::pair{"&gt;", ">"}}) {
            // Searching again from the start cannot loop forever, since neither replacement
            // contains the "&" that each search text begins with.
            for (std::size_t i = text.find(from); i != std::string::npos; i = text.find(from)) {
                text.replace(i, std::string(from).size(), to);
            }
        }
        if (kind == "edge") {
            // Takes the first text element after the title, so each marked edge must have a label
            // of its own; otherwise the label of a later element would be read. The label is added
            // after the unescaping and stays as the page has it.
            const std::size_t label = page.find('>', page.find("<text", title)) + 1;
            text += " " + page.substr(label, page.find("</text>", label) - label);
        }
        marked.push_back(page.substr(section + 14, page.find('"', section + 14) - section - 14) + ": " + text);
    }
    return marked;
}

TEST_F(VEngineDiffTest, PageMarksWhatNewAddedInNewsChartAndWhatItRemovedInOlds) {
    const std::string page = Page(mOld, mNew);
    // The groups are shared by the variants, so the one added state is drawn and marked in all
    // three charts.
    EXPECT_THAT(Marked(page, "node", "lv-added"),
                ElementsAre("EngineDiesel: Silent", "EngineHybrid: Silent", "EngineService: Silent"));
    // A retargeted transition is two marks: its new arrow is added in the chart of NEW, and its
    // old arrow is removed in the chart of OLD. Both carry the same request, 28 03.
    EXPECT_THAT(Marked(page, "edge", "lv-added"),
                ElementsAre("EngineDiesel: Receive only->Receive and transmit 28 03"));
    EXPECT_THAT(Marked(page, "edge", "lv-removed"), ElementsAre("EngineDiesel: Receive only->No communication 28 03"));
    EXPECT_THAT(Marked(page, "node", "lv-removed"), ElementsAre());
    // The matrix marks the two changed cells.
    std::vector<std::string> cells;
    const std::string cell = "<td class=\"cell changed\" data-service=\"";
    for (std::size_t at = page.find(cell); at != std::string::npos; at = page.find(cell, at + 1)) {
        const std::size_t start = at + cell.size();
        // The cut runs from the service's name to the quote before the title attribute. It
        // therefore keeps the markup between service and state, which is why the expected strings
        // have a quote in the middle.
        cells.push_back(page.substr(start, page.find("\" title", start) - start));
    }
    EXPECT_THAT(cells, UnorderedElementsAre("Data.IdleSpeed.Write\" data-state=\"Level3",
                                            "CommCtrl.DisableRxTx.Control\" data-state=\"RxOnly"));
}

// A state named like an earlier one is drawn under an ID of its own
// ("Default (2)"): the marks follow the drawing's IDs, not the names.
TEST_F(VDiffTest, PageMarksAStateThatSharesItsNameUnderItsOwnDrawnId) {
    std::string changed =
        Replaced(kBase, R"({ "id": "Spare" } ])", R"({ "id": "Spare" }, { "id": "Safety", "name": "Default" } ])");
    // The target moves from the first state named Default to the second. By name the old and new
    // arrows would look alike and no mark would tell them apart; by drawn ID one is removed and
    // the other added.
    changed = Replaced(changed, R"(["Programming", "Default"])", R"(["Programming", "Safety"])");
    const std::string page = Page(WriteWorkFile("old.json", kBase), WriteWorkFile("new.json", changed));
    EXPECT_THAT(Marked(page, "node", "lv-added"), ElementsAre("Ecu: Default (2)"));
    EXPECT_THAT(Marked(page, "edge", "lv-added"), ElementsAre("Ecu: Programming->Default (2) 10 02"));
    EXPECT_THAT(Marked(page, "edge", "lv-removed"), ElementsAre("Ecu: Programming->Default 10 02"));
    EXPECT_THAT(Marked(page, "node", "lv-removed"), ElementsAre());
}

// A variant only one version has is drawn whole in that version, all of it
// marked, beside a note in the other.
TEST_F(VDiffTest, PageDrawsTheChartsOfAVariantAddedOrRemovedWhole) {
    // Rear has one service with a single transition, yet its charts show the states of both
    // groups, as it uses the description's. Static value 3 gives its arrow the label 10 03.
    const std::string withRear = Replaced(kBase, R"("Programming"] } } ] } ] } ] } ])",
                                          R"("Programming"] } } ] } ] } ] }, { "id": "Rear", "classes": [
      { "id": "Session", "instances": [
        { "id": "Extended", "staticValue": 3, "services": [ { "id": "Start", "protocolService": "DSC",
            "transitions": { "Session": [ ["Default", "Extended"] ] } } ] } ] } ] } ])");
    struct VCase {
        const char* pWhat;
        std::string mOld;
        std::string mNew;
        std::string mMark;
    };
    // The same two files in either order: the marks change sides, while what is marked stays the
    // same.
    const VCase cases[] = {{"added", kBase, withRear, "lv-added"}, {"removed", withRear, kBase, "lv-removed"}};
    for (const VCase& c : cases) {
        SCOPED_TRACE(c.pWhat);
        const std::string page = Page(WriteWorkFile("old.json", c.mOld), WriteWorkFile("new.json", c.mNew));
        const std::string other = c.mMark == "lv-added" ? "lv-removed" : "lv-added";
        // The four Session states come first, then Locked from Security. Ecu is the same in both
        // versions, so none of its states may show up in the list.
        EXPECT_THAT(Marked(page, "node", c.mMark),
                    ElementsAre("Rear: Default", "Rear: Extended", "Rear: Programming", "Rear: Spare", "Rear: Locked"));
        EXPECT_THAT(Marked(page, "edge", c.mMark), ElementsAre("Rear: Default->Extended 10 03"));
        // Nothing may carry the opposite mark, so a variant that is only added does not also show
        // as removed.
        EXPECT_THAT(Marked(page, "node", other), ElementsAre());
        EXPECT_THAT(Marked(page, "edge", other), ElementsAre());
        std::size_t notes = 0;
        for (std::size_t at = page.find("This version has no such variant."); at != std::string::npos;
             at = page.find("This version has no such variant.", at + 1)) {
            ++notes;
        }
        EXPECT_EQ(notes, 2u);  // one for each of Rear's two groups
    }
}

// A drawing the layout tool cannot make is named on the page and on standard
// error, and the status says the page is not whole; the page replaces an
// earlier one all the same.
TEST_F(VEngineDiffTest, APageWithADrawingTheLayoutToolCouldNotMakeExitsWithThree) {
    // Something has to be there already, so that the read further down shows whether the run
    // replaced it.
    WriteWorkFile("diff.html", "an earlier page");
    // Page cannot be used here, as it expects status 0. Limiting the run to one variant keeps the
    // number of drawings that fail at two, and the tool's path names a file this test does not
    // create.
    const VCliResult result = Run({"diff", mOld, mNew, "--format", "html", "-o", "diff.html", "--variant",
                                   "EngineDiesel", "--layout-tool", WorkFile("no-such-tool")});
    EXPECT_EQ(result.mStatus, 3) << result.mErr;
    // Only Communication draws differently (a state added, a transition
    // retargeted; a precondition is not drawn), once in OLD and once in NEW.
    EXPECT_THAT(result.mErr,
                HasSubstr(
                    "lumivar: 2 drawings of the page could not be drawn; 'diff.html' was written and says which\n"));
    const std::string page = NTestEnvironment::ReadFile(WorkFile("diff.html"));
    std::size_t notes = 0;
    for (std::size_t at = page.find("The layout tool drew no image of this chart."); at != std::string::npos;
         at = page.find("The layout tool drew no image of this chart.", at + 1)) {
        ++notes;
    }
    // The page must hold as many notes as the message on standard error counts, one in place of
    // each drawing.
    EXPECT_EQ(notes, 2u);
}

// Each row is a command line with one thing wrong and the message it must give. Where an option is
// at fault, both descriptions are the same valid file, so the files themselves give no cause for
// refusal.
TEST_F(VDiffTest, BadCommandLinesAndFilesExitWithTwo) {
    // Valid JSON of the wrong shape. The expected position 1:15 is the 3 itself: the brace, a
    // space, the quoted key of ten characters, the colon and a space fill the first 14 columns.
    WriteWorkFile("broken.json", R"({ "variants": 3 })");
    const std::string good = Example("body-controller.json");
    struct VCase {
        std::vector<std::string> args;
        std::string message;
    };
    const VCase cases[] = {
        {{good, good, "--variant", "Nope"}, "--variant: no variant 'Nope' in either description"},
        {{good, good, "--state-group", "Nope"}, "--state-group: no state group 'Nope' in either description"},
        {{good, good, "--format", "xml"}, "--format: expected text, json, markdown"},
        {{good, good, "--ignore", "colours"}, "--ignore: expected names or texts"},
        {{good, good, "--renames", "maybe"}, "--renames: expected on or off"},
        {{good, good, "--language", "7"}, "--language: no language 7 in either description"},
        {{good, "broken.json"}, "broken.json:1:15: /variants: must be an array"},
        {{"missing.json", good}, "missing.json: cannot read"},
        {{good}, "NEW is required"},
        {{good, good, "--format", "html"}, "--format html: needs --output FILE"},
        {{good, good, "-o", "."}, "--output: '.' exists and is not a regular file"},
    };
    for (const VCase& row : cases) {
        ExpectRefused("diff", row.args, row.message);
    }
}

}  // namespace
