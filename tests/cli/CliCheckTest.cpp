// lumivar check: a small description with one fault of each kind reports
// exactly those, at the places the file has them; the examples report what
// they hold; the SARIF log has what the 2.1.0 format requires.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "tests/cli/CliFixture.h"
#include "tests/cli/SarifLog.h"
#include "tests/support/Files.h"
#include "tests/support/ZipBuilder.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using VJson = nlohmann::json;

// One fault of each kind a JSON description can hold:
// - Session: "Isolated" is reached only by a service of an instance that is
//   not activated, and shares its name with "Extended"; "Programming" has no
//   way back to "Default"; Reset.Soft.Run leaves "Extended", where its
//   preconditions forbid it; Data.Read.Run names every state; Data.Write.Run
//   may run only in "Isolated".
// - Security has states but no transition.
const char* const kFaults = R"({
  "languages": [ { "id": 1033, "name": "English" } ],
  "stateGroups": [
    { "id": "Session", "states": [
      { "id": "Default" }, { "id": "Extended" }, { "id": "Programming" }, { "id": "Isolated", "name": "Extended" } ] },
    { "id": "Security", "states": [ { "id": "Locked" }, { "id": "Unlocked" } ] }
  ],
  "protocolServices": [ { "id": "Session", "request": "10" }, { "id": "Read", "request": "22" },
                        { "id": "Reset", "request": "11 01" } ],
  "variants": [ { "id": "Ecu", "classes": [
    { "id": "Session", "instances": [
      { "id": "Extended", "staticValue": 3, "services": [ { "id": "Start", "protocolService": "Session",
          "transitions": { "Session": [ ["Default", "Extended"], ["Extended", "Default"] ] } } ] },
      { "id": "Programming", "staticValue": 2, "services": [ { "id": "Start", "protocolService": "Session",
          "transitions": { "Session": [ ["Extended", "Programming"] ] } } ] },
      { "id": "Hidden", "activated": false, "staticValue": 4, "services": [ { "id": "Start", "protocolService": "Session",
          "transitions": { "Session": [ ["Default", "Isolated"] ] } } ] } ] },
    { "id": "Reset", "instances": [
      { "id": "Soft", "services": [ { "id": "Run", "protocolService": "Reset",
          "transitions": { "Session": [ ["Extended", "Default"] ] },
          "preconditions": { "Session": ["Default"] } } ] } ] },
    { "id": "Data", "instances": [
      { "id": "Read", "services": [ { "id": "Run", "protocolService": "Read",
          "preconditions": { "Session": ["Default", "Extended", "Programming", "Isolated"] } } ] },
      { "id": "Write", "services": [ { "id": "Run", "protocolService": "Read",
          "preconditions": { "Session": ["Isolated"] } } ] } ] } ] } ]
})";

// The same faults' rules, their severity, the JSON pointer each names and
// the line on which that value begins.
const std::set<std::tuple<std::string, std::string, std::string, std::size_t>> kFaultFindings = {
    {"shared-state-name", "warning", "/stateGroups/0/states/3", 5},
    {"unreachable-state", "error", "/stateGroups/0/states/3", 5},
    {"trap-state", "warning", "/stateGroups/0/states/2", 5},
    {"transition-outside-preconditions", "error", "/variants/0/classes/1/instances/0/services/0/transitions/Session/0",
     20},
    {"preconditions-name-every-state", "note", "/variants/0/classes/2/instances/0/services/0/preconditions/Session/0",
     24},
    {"service-never-runs", "warning", "/variants/0/classes/2/instances/1/services/0/preconditions/Session/0", 26},
    {"group-without-transitions", "note", "/variants/0", 10},
};

// An ODX file with the format's own faults, a trap, and one line per element
// that a finding names: the service's SHORT-NAME holds "-" (line 6), the
// request's constant "Suppress" sets bit 7 of byte 1, which "Sub" sets
// (line 15),
// the chart has no START-STATE-SNREF (line 19), the state "Extended session"
// has a blank in its SHORT-NAME (line 23) and no way back.
const char* const kOdxFaults = R"(<?xml version="1.0"?>
<ODX MODEL-VERSION="2.2.0" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <DIAG-LAYER-CONTAINER ID="DLC"><SHORT-NAME>Faults</SHORT-NAME>
    <BASE-VARIANTS><BASE-VARIANT ID="BV"><SHORT-NAME>Ecu</SHORT-NAME>
      <DIAG-COMMS>
        <DIAG-SERVICE ID="DS_Start"><SHORT-NAME>Start-Extended</SHORT-NAME>
          <STATE-TRANSITION-REFS><STATE-TRANSITION-REF ID-REF="ST_Up"/></STATE-TRANSITION-REFS>
          <REQUEST-REF ID-REF="RQ_Start"/></DIAG-SERVICE>
      </DIAG-COMMS>
      <REQUESTS><REQUEST ID="RQ_Start"><SHORT-NAME>RQ_Start</SHORT-NAME><PARAMS>
        <PARAM xsi:type="CODED-CONST"><SHORT-NAME>SID</SHORT-NAME><BYTE-POSITION>0</BYTE-POSITION><CODED-VALUE>16</CODED-VALUE>
          <DIAG-CODED-TYPE BASE-DATA-TYPE="A_UINT32" xsi:type="STANDARD-LENGTH-TYPE"><BIT-LENGTH>8</BIT-LENGTH></DIAG-CODED-TYPE></PARAM>
        <PARAM xsi:type="CODED-CONST"><SHORT-NAME>Sub</SHORT-NAME><BYTE-POSITION>1</BYTE-POSITION><CODED-VALUE>3</CODED-VALUE>
          <DIAG-CODED-TYPE BASE-DATA-TYPE="A_UINT32" xsi:type="STANDARD-LENGTH-TYPE"><BIT-LENGTH>8</BIT-LENGTH></DIAG-CODED-TYPE></PARAM>
        <PARAM xsi:type="CODED-CONST"><SHORT-NAME>Suppress</SHORT-NAME><BYTE-POSITION>1</BYTE-POSITION><BIT-POSITION>7</BIT-POSITION><CODED-VALUE>1</CODED-VALUE>
          <DIAG-CODED-TYPE BASE-DATA-TYPE="A_UINT32" xsi:type="STANDARD-LENGTH-TYPE"><BIT-LENGTH>1</BIT-LENGTH></DIAG-CODED-TYPE></PARAM>
      </PARAMS></REQUEST></REQUESTS>
      <STATE-CHARTS>
        <STATE-CHART ID="SC_Session"><SHORT-NAME>Session</SHORT-NAME>
          <STATE-TRANSITIONS><STATE-TRANSITION ID="ST_Up"><SHORT-NAME>Up</SHORT-NAME><SOURCE-SNREF SHORT-NAME="Default"/><TARGET-SNREF SHORT-NAME="Extended session"/></STATE-TRANSITION></STATE-TRANSITIONS>
          <STATES>
            <STATE ID="S_Default"><SHORT-NAME>Default</SHORT-NAME></STATE>
            <STATE ID="S_Extended"><SHORT-NAME>Extended session</SHORT-NAME></STATE>
          </STATES>
        </STATE-CHART>
      </STATE-CHARTS>
    </BASE-VARIANT></BASE-VARIANTS>
  </DIAG-LAYER-CONTAINER>
</ODX>
)";

const std::set<std::tuple<std::string, std::string, std::size_t>> kOdxFaultFindings = {
    {"odx-overlapping-constants", "error", 15},
    {"odx-missing-start-state", "error", 19},
    {"odx-short-name", "warning", 6},
    {"odx-short-name", "warning", 23},
    {"trap-state", "warning", 23},
};

// One fault of each kind that needs the services of several groups or their
// requests to be seen: "Hidden" is entered only by Routine.Hide.Run, whose
// preconditions (Extended with Seed) never hold together, since a seed is
// requested only in Default and starting Extended drops it; Routine.Switch.On
// and Routine.Query.Run send one request, may both run in "Off" and lead
// apart; the SendKey also unlocks straight from Locked.
const char* const kRequestFaults = R"({
  "stateGroups": [
    { "id": "Session", "states": [ { "id": "Default" }, { "id": "Extended" } ] },
    { "id": "Security", "states": [ { "id": "Locked" }, { "id": "Seed" }, { "id": "Unlocked" } ] },
    { "id": "Mode", "states": [ { "id": "Off" }, { "id": "On" }, { "id": "Hidden" } ] }
  ],
  "protocolServices": [
    { "id": "Extended", "request": "10 03" }, { "id": "Reset", "request": "11 01" },
    { "id": "Seed", "request": "27 01" }, { "id": "Key", "request": "27 02" },
    { "id": "RoutineA", "request": "31 01 AA" }, { "id": "RoutineB", "request": "31 01 BB" }
  ],
  "variants": [ { "id": "Ecu", "classes": [
    { "id": "Session", "instances": [ { "id": "Extended", "services": [ { "id": "Start", "protocolService": "Extended",
        "transitions": { "Session": [ ["Default", "Extended"] ], "Security": [ ["Seed", "Locked"] ] } } ] } ] },
    { "id": "Reset", "instances": [ { "id": "Hard", "services": [ { "id": "Run", "protocolService": "Reset",
        "transitions": { "Session": [ ["Extended", "Default"] ], "Security": [ ["Seed", "Locked"], ["Unlocked", "Locked"] ],
                         "Mode": [ ["On", "Off"], ["Hidden", "Off"] ] } } ] } ] },
    { "id": "Security", "instances": [ { "id": "Level1", "services": [
      { "id": "RequestSeed", "protocolService": "Seed", "transitions": { "Security": [ ["Locked", "Seed"] ] },
        "preconditions": { "Session": ["Default"] } },
      { "id": "SendKey", "protocolService": "Key",
        "transitions": { "Security": [ ["Seed", "Unlocked"], ["Locked", "Unlocked"] ] } } ] } ] },
    { "id": "Routine", "instances": [
      { "id": "Switch", "services": [ { "id": "On", "protocolService": "RoutineA",
          "transitions": { "Mode": [ ["Off", "On"] ] } } ] },
      { "id": "Query", "services": [ { "id": "Run", "protocolService": "RoutineA" } ] },
      { "id": "Hide", "services": [ { "id": "Run", "protocolService": "RoutineB",
          "transitions": { "Mode": [ ["On", "Hidden"] ] },
          "preconditions": { "Session": ["Extended"], "Security": ["Seed"] } } ] } ] } ] } ]
})";

const std::set<std::tuple<std::string, std::string, std::string, std::size_t>> kRequestFaultFindings = {
    {"unreachable-state", "error", "/stateGroups/2/states/2", 5},
    {"service-never-runs", "warning", "/variants/0/classes/3/instances/2/services/0/preconditions/Session/0", 29},
    {"ambiguous-request", "error", "/variants/0/classes/3/instances/1/services/0", 26},
    {"key-without-seed", "warning", "/variants/0/classes/2/instances/0/services/1/transitions/Security/1", 22},
};

// Two variants with the same services: "B" has no way back in each.
const char* const kSharedTrap = R"({
  "stateGroups": [ { "id": "Mode", "states": [ { "id": "A" }, { "id": "B" } ] } ],
  "protocolServices": [ { "id": "Go", "request": "31 01" } ],
  "variants": [
    { "id": "First", "classes": [ { "id": "C", "instances": [ { "id": "I", "services": [
      { "id": "Go", "protocolService": "Go", "transitions": { "Mode": [ ["A", "B"] ] } } ] } ] } ] },
    { "id": "Second", "classes": [ { "id": "C", "instances": [ { "id": "I", "services": [
      { "id": "Go", "protocolService": "Go", "transitions": { "Mode": [ ["A", "B"] ] } } ] } ] } ] } ]
})";

// Fixture for the check command. The tests rely on its exit status: 0 when no finding is an error,
// 1 when one is (or when a warning is counted as one), and 2 when the input or the options cannot
// be used.
class VCheckTest : public VCliTest {
protected:
    // Puts the caller's arguments between "check" and "--format json", so callers pass just the
    // file and extra options. A wrong status is a non-fatal failure that prints standard error,
    // and the findings are still returned for the caller to compare.
    VJson CheckJson(const std::vector<std::string>& arguments, int status) const {
        std::vector<std::string> args{"check"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        args.insert(args.end(), {"--format", "json"});
        const VCliResult result = Run(args);
        EXPECT_EQ(result.mStatus, status) << result.mErr;
        // Parsing throws when standard output is not JSON, which ends the test here. A run that is
        // expected to print no JSON has to go through Run instead.
        return VJson::parse(result.mOut);
    }
};

// Compares the whole set of findings, so a missing finding and an extra one both fail. It also
// checks that each pointer leads to a real value in the description.
TEST_F(VCheckTest, JsonFileWithOneFaultOfEachKindReportsExactlyThoseWherePointersResolve) {
    const std::string file = WriteWorkFile("faults.json", kFaults);
    const VJson findings = CheckJson({file}, 1);
    // A parsed copy of the same text, used to resolve the pointers independently of the command's
    // own reading of the file.
    const VJson description = VJson::parse(kFaults);
    std::set<std::tuple<std::string, std::string, std::string, std::size_t>> found;
    for (const VJson& finding : findings) {
        const std::string pointer = finding["location"]["pointer"];
        found.emplace(finding["rule"], finding["severity"], pointer, finding["location"]["line"]);
        EXPECT_EQ(finding["location"]["file"], file);
        // The json_pointer constructor throws on a malformed pointer, and contains() is false for
        // a well-formed one that leads nowhere, so both kinds of bad pointer fail the test.
        EXPECT_TRUE(description.contains(VJson::json_pointer(pointer))) << pointer;
        EXPECT_FALSE(finding["message"].get<std::string>().empty());
    }
    EXPECT_EQ(found, kFaultFindings);
    // The set folds equal tuples into one, so a finding reported twice would pass the comparison
    // above. The count of the raw array, 7, catches it.
    EXPECT_EQ(findings.size(), kFaultFindings.size());
}

TEST_F(VCheckTest, PointerLinesFollowEscapedKeys) {
    // The group's id "A/B", written with an escape, is "A~1B" in a pointer.
    const std::string file = WriteWorkFile("escaped.json", R"({
  "stateGroups": [ { "id": "A\u002FB", "states": [ { "id": "X" }, { "id": "Y" } ] } ],
  "protocolServices": [ { "id": "P", "request": "10" } ],
  "variants": [ { "id": "V", "classes": [ { "id": "C", "instances": [ { "id": "I", "services": [
    { "id": "S", "protocolService": "P",
      "transitions": { "A/B": [ ["X", "Y"],
                                ["Y", "X"] ] },
      "preconditions": { "A\/B": ["X"] } } ] } ] } ] } ]
})");
    // S may run only in X, so its transition from Y to X cannot fire and Y is also a trap. Turning
    // that rule off leaves the one finding whose place is under test.
    VJson findings = CheckJson({file, "--disable-rule", "trap-state"}, 1);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0]["location"]["pointer"], "/variants/0/classes/0/instances/0/services/0/transitions/A~1B/1");
    EXPECT_EQ(findings[0]["location"]["line"], 7);
}

// Checks the fields that name what a finding is about, for two of the rules kFaults sets off. That
// both rules are reported at all is settled by the exact comparison in the first test, which uses
// the same text.
TEST_F(VCheckTest, FindingsNameTheirVariantGroupStatesAndServices) {
    const VJson findings = CheckJson({WriteWorkFile("faults.json", kFaults)}, 1);
    for (const VJson& finding : findings) {
        if (finding["rule"] == "transition-outside-preconditions") {
            EXPECT_EQ(finding["variant"], "Ecu");
            EXPECT_EQ(finding["stateGroup"], "Session");
            // For a transition the order is source, then target. VJson makes an array of two plain
            // strings; it would make an object only if the elements were themselves pairs that
            // begin with a string.
            EXPECT_EQ(finding["states"], VJson({"Extended", "Default"}));
            EXPECT_EQ(finding["services"], VJson({"Reset.Soft.Run"}));
        }
        if (finding["rule"] == "shared-state-name") {
            // The shared name lies in the state group, which stands outside the variants, so the
            // finding names no variant even though the file has just one. The comparison holds for
            // a JSON null.
            EXPECT_EQ(finding["variant"], nullptr);
            EXPECT_EQ(finding["states"], VJson({"Extended", "Isolated"}));
        }
    }
}

// Checks the text format: file, line, pointer, severity, message, and the rule's id in brackets at
// the end. The findings go to standard output, while the loader's messages and the summary go to
// standard error, so the line count below sees findings alone.
TEST_F(VCheckTest, TextIsOneLinePerFindingAsACompilerWritesThem) {
    const std::string file = WriteWorkFile("faults.json", kFaults);
    const VCliResult result = Run({"check", file});
    EXPECT_EQ(result.mStatus, 1);
    const std::vector<std::string> lines = Lines(result.mOut);
    // The seven findings are the 2 errors, 3 warnings and 2 notes of kFaultFindings, the same
    // numbers the summary gives at the end of the test.
    ASSERT_EQ(lines.size(), kFaultFindings.size());
    // The place is the line the pointed-to value begins on, then the pointer.
    const std::string text = kFaults;
    // The search text includes the opening brace because the finding's line is the one on which
    // the state's object begins. The cast gives a signed offset for the iterator arithmetic below.
    const auto at = static_cast<long>(text.find(R"({ "id": "Isolated")"));
    const std::string line = std::to_string(1 + std::count(text.begin(), text.begin() + at, '\n'));
    EXPECT_THAT(lines,
                ::testing::Contains(file + ":" + line +
                                    ": /stateGroups/0/states/3: error: state \"Isolated\" of group \"Session\" is "
                                    "reached by no sequence of services that may run from the start state "
                                    "\"Default\"; transitions that cannot fire lead into it: "
                                    "\"Session.Hidden.Start\" from \"Default\", whose instance is not activated in "
                                    "variant \"Ecu\" [unreachable-state]"));
    // The loader's warning, then the summary.
    EXPECT_THAT(result.mErr, ::testing::EndsWith("\n2 errors, 3 warnings, 2 notes\n"));
}

// The ODX counterpart of the first test. The rules of the format itself are reported together with
// the trap-state rule that JSON descriptions share.
TEST_F(VCheckTest, OdxFileReportsTheFormatsOwnRulesAtTheirLines) {
    const std::string file = WriteWorkFile("faults.odx-d", kOdxFaults);
    const VJson findings = CheckJson({file}, 1);
    std::set<std::tuple<std::string, std::string, std::size_t>> found;
    for (const VJson& finding : findings) {
        found.emplace(finding["rule"], finding["severity"], finding["location"]["line"]);
        EXPECT_EQ(finding["location"]["file"], file);
        // An ODX finding gives its place as a path of elements, and an element with an ID is
        // picked out by that ID. Only the part common to these findings is checked, since the
        // lines already tell them apart.
        EXPECT_THAT(finding["location"]["path"].get<std::string>(),
                    StartsWith("/ODX/DIAG-LAYER-CONTAINER[@ID='DLC']/"));
    }
    EXPECT_EQ(found, kOdxFaultFindings);
    // As in the JSON test, the count catches a finding that is reported twice and that the set
    // would hide.
    EXPECT_EQ(findings.size(), kOdxFaultFindings.size());
    // The chart without a start state still loads, starting in its first.
    EXPECT_THAT(Run({"check", file}).mErr,
                HasSubstr("chart \"Session\" of layer \"Ecu\" has no START-STATE-SNREF; its first state \"Default\" is "
                          "taken as the start"));
}

// Packs the same ODX text into a zip package. Line numbers count within the member, not the
// package, so kOdxFaultFindings serves for both tests.
TEST_F(VCheckTest, PackageFindingsNameTheMemberAndItsLines) {
    const std::string file =
        WriteWorkFile("faults.pdx", NTestEnvironment::BuildZip({{"index.xml", "<?xml version=\"1.0\"?><CATALOG/>"},
                                                                {"odx/faults.odx-d", kOdxFaults}}));
    std::set<std::tuple<std::string, std::string, std::size_t>> found;
    // The loop runs directly on the array that CheckJson returns, which the language keeps alive
    // until the loop ends. Looping over a part of it, such as an element taken with [], would
    // leave a dangling reference.
    for (const VJson& finding : CheckJson({file}, 1)) {
        found.emplace(finding["rule"], finding["severity"], finding["location"]["line"]);
        // The place joins the package's path and the member's name with a slash, so the reader can
        // tell which file inside the package the line belongs to.
        EXPECT_EQ(finding["location"]["file"], file + "/odx/faults.odx-d");
    }
    EXPECT_EQ(found, kOdxFaultFindings);
}

// Holds the example files to a known list of findings, so a change to a rule or to an example
// shows up here.
TEST_F(VCheckTest, ExamplesReportWhatTheyHold) {
    struct VCase {
        const char* file;
        int status;
        // A multiset, because how often a rule reports matters: engine-controller.json must give
        // three self-loops, two unreachable states and four services that never run, nine findings
        // in all.
        std::multiset<std::string> rules;
    };
    const VCase cases[] = {
        {"body-controller.json", 0, {}},
        {"seat-module-greek.json", 0, {}},
        {"seat-heater.pdx", 0, {}},
        // The soft reset keeps the default session, which its preconditions
        // rule out, in each of the three variants (each its own place in the
        // file); the service replacement unit cannot reach level 3, which
        // its four flash services need.
        {"engine-controller.json",
         1,
         {"self-loop-outside-preconditions", "self-loop-outside-preconditions", "self-loop-outside-preconditions",
          "unreachable-state", "unreachable-state", "service-never-runs", "service-never-runs", "service-never-runs",
          "service-never-runs"}},
        // SendKey's way back to Locked (a wrong key) is an alternative
        // transition, so SeedSent is no trap; nothing leaves Unlocked: one
        // finding for the three variants that share the chart.
        {"climate-control.odx-d", 0, {"trap-state"}},
    };
    for (const VCase& row : cases) {
        // Adds the example's name to the message of a failure, including one inside CheckJson,
        // which could not otherwise be told from the other rows.
        SCOPED_TRACE(row.file);
        std::multiset<std::string> rules;
        for (const VJson& finding : CheckJson({Example(row.file)}, row.status)) {
            rules.insert(finding["rule"].get<std::string>());
        }
        EXPECT_EQ(rules, row.rules);
    }
}

// Uses the two filters together. The same file and group give findings for one variant and none
// for the other, so the variant filter must really leave findings out.
TEST_F(VCheckTest, ChosenVariantAndGroupLimitTheFindings) {
    const VJson findings =
        CheckJson({Example("engine-controller.json"), "--variant", "EngineService", "--state-group", "Security"}, 1);
    // Without this the loop below would pass on an empty list and check nothing.
    ASSERT_FALSE(findings.empty());
    for (const VJson& finding : findings) {
        EXPECT_EQ(finding["variant"], "EngineService");
        EXPECT_EQ(finding["stateGroup"], "Security");
    }
    EXPECT_TRUE(
        CheckJson({Example("engine-controller.json"), "--variant", "EngineDiesel", "--state-group", "Security"}, 0)
            .empty());
}

// climate-control.odx-d holds one warning and no error, so only the option can raise its status
// from 0 to 1. The last line shows that the option leaves a file without findings at 0.
TEST_F(VCheckTest, WarningsAsErrorsTurnsWarningsIntoStatusOne) {
    EXPECT_EQ(Run({"check", Example("climate-control.odx-d")}).mStatus, 0);
    EXPECT_EQ(Run({"check", Example("climate-control.odx-d"), "--warnings-as-errors"}).mStatus, 1);
    EXPECT_EQ(Run({"check", Example("body-controller.json"), "--warnings-as-errors"}).mStatus, 0);
}

// Input the command cannot use gives status 2, set apart from the 1 that means findings. The
// message has to name the option or the file at fault, and standard output has to stay empty.
TEST_F(VCheckTest, BadInputExitsTwoNamingIt) {
    // This text is valid JSON of the wrong shape, which gives the place 1:14: the 3 is the 14th
    // character, after the brace, the ten characters of "variants" with its quotes, the colon and
    // the blank. No file missing.json is written, so its row tests a file that cannot be read.
    WriteWorkFile("broken.json", "{\"variants\": 3}");
    struct VCase {
        std::vector<std::string> args;
        // Part of the expected standard error; the rest of the text is left open.
        std::string message;
    };
    const VCase cases[] = {
        {{Example("body-controller.json"), "--variant", "Nope"}, "--variant: no variant 'Nope'"},
        {{Example("body-controller.json"), "--state-group", "Nope"}, "--state-group: no state group 'Nope'"},
        {{Example("body-controller.json"), "--format", "xml"}, "--format: expected text, json or sarif"},
        {{"broken.json"}, "broken.json:1:14: /variants: must be an array"},
        {{"missing.json"}, "missing.json: cannot read"},
    };
    for (const VCase& row : cases) {
        SCOPED_TRACE(row.message);
        std::vector<std::string> args{"check"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const VCliResult result = Run(args);
        EXPECT_EQ(result.mStatus, 2);
        EXPECT_THAT(result.mErr, HasSubstr(row.message));
        EXPECT_EQ(result.mOut, "");
    }
}

// Runs a JSON and an ODX description through the SARIF output. The names contain a blank, which a
// SARIF location must percent-encode because it is a URI.
TEST_F(VCheckTest, SarifLogHasWhatTheFormatRequires) {
    // The two tuples must have one type to share a braced list. They do, because std::tuple's
    // deduction turns both string literals, though of different lengths, into const char*.
    for (const auto& [name, text, count] : {std::tuple{"faults file.json", kFaults, kFaultFindings.size()},
                                            std::tuple{"faults file.odx-d", kOdxFaults, kOdxFaultFindings.size()}}) {
        SCOPED_TRACE(name);
        const VCliResult result = Run({"check", WriteWorkFile(name, text), "--format", "sarif"});
        // The output format does not change the status: the errors found still give 1.
        EXPECT_EQ(result.mStatus, 1);
        const VJson log = VJson::parse(result.mOut);
        ExpectSarif(log, count);
    }
    // Both kinds of file give each result its line.
    for (const auto& [name, text] : {std::pair{"faults.json", kFaults}, std::pair{"faults.odx-d", kOdxFaults}}) {
        const VJson log = VJson::parse(Run({"check", WriteWorkFile(name, text), "--format", "sarif"}).mOut);
        // The results can be walked through references here because log is a named variable that
        // outlives the loop.
        for (const VJson& result : log["runs"][0]["results"]) {
            EXPECT_TRUE(result["locations"][0]["physicalLocation"]["region"]["startLine"].is_number()) << name;
        }
    }
}

// Takes one file through the three formats, so that a finding which depends on several groups at
// once is neither lost nor doubled in one of them.
TEST_F(VCheckTest, FaultsAcrossGroupsAndRequestsReportExactlyThoseInEveryFormat) {
    const std::string file = WriteWorkFile("requests.json", kRequestFaults);
    std::set<std::tuple<std::string, std::string, std::string, std::size_t>> found;
    for (const VJson& finding : CheckJson({file}, 1)) {
        found.emplace(finding["rule"], finding["severity"], finding["location"]["pointer"],
                      finding["location"]["line"]);
    }
    EXPECT_EQ(found, kRequestFaultFindings);
    const VCliResult text = Run({"check", file});
    EXPECT_EQ(Lines(text.mOut).size(), kRequestFaultFindings.size());
    // The message must say why the transition into "Hidden" cannot fire. From Default and Locked,
    // RequestSeed leads to Default and Seed, and starting the extended session from there leads to
    // Extended and Locked. Extended together with Seed, which Routine.Hide.Run needs, is never
    // reached.
    EXPECT_THAT(text.mOut, HasSubstr("\"Routine.Hide.Run\" from \"On\", where its preconditions on other groups "
                                     "never hold"));
    // The whole of standard error is compared: this file gives no loader warning, and the summary
    // leaves out notes when there are none.
    EXPECT_EQ(text.mErr, "2 errors, 2 warnings\n");
    const VJson log = VJson::parse(Run({"check", file, "--format", "sarif"}).mOut);
    ExpectSarif(log, kRequestFaultFindings.size());
}

// With nothing to report, standard output stays empty, so a program that reads it sees no
// findings, while the user still gets a line on standard error.
TEST_F(VCheckTest, CleanFileSaysSoOnStandardError) {
    const VCliResult result = Run({"check", Example("body-controller.json")});
    EXPECT_EQ(result.mStatus, 0);
    EXPECT_EQ(result.mOut, "");
    EXPECT_EQ(result.mErr, "no findings\n");
}

// Both variants of kSharedTrap hold the same fault at the same state, which is reported once
// unless the option asks for each variant apart.
TEST_F(VCheckTest, FindingsSharedByVariantsAreOneUnlessAskedPerVariant) {
    const std::string file = WriteWorkFile("shared.json", kSharedTrap);
    const VJson merged = CheckJson({file}, 0);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0]["rule"], "trap-state");
    // A merged finding lists its variants under "variants"; with --per-variant each finding has a
    // single "variant" instead. Both forms keep the order of the file.
    EXPECT_EQ(merged[0]["variants"], VJson({"First", "Second"}));
    EXPECT_THAT(Run({"check", file}).mOut, HasSubstr("in variants \"First\", \"Second\" [trap-state]"));
    const VJson apart = CheckJson({file, "--per-variant"}, 0);
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_EQ(apart[0]["variant"], "First");
    EXPECT_EQ(apart[1]["variant"], "Second");
}

// Tests the two ways to control rules, options and a configuration file, and which one wins. All
// rows check the same description, whose one finding is a warning by default.
TEST_F(VCheckTest, RulesAreTurnedOffOrMadeMoreSevereByOptionOrFile) {
    const std::string file = WriteWorkFile("shared.json", kSharedTrap);
    // Written once before the loop, which removes only lumivar-check.json. Its name is not the one
    // looked for beside the description, so it takes effect only where --config names it.
    WriteWorkFile("other.json", R"({ "disable": ["trap-state"] })");
    struct VCase {
        std::vector<std::string> args;
        std::string config;  // lumivar-check.json beside the file; empty: none
        int status;
        std::string severity;  // of the one finding; empty: none
    };
    // The last two rows settle precedence. In the fifth, the option's "error" beats the file's
    // "note". In the sixth, --config replaces the file beside the description: had that file been
    // read, the finding would be an error with status 1, but other.json turns the rule off and
    // nothing is reported.
    const VCase cases[] = {
        {{}, "", 0, "warning"},
        {{"--disable-rule", "trap-state"}, "", 0, ""},
        {{"--severity", "trap-state=error"}, "", 1, "error"},
        {{}, R"({ "severity": { "trap-state": "note" } })", 0, "note"},
        {{"--severity", "trap-state=error"}, R"({ "severity": { "trap-state": "note" } })", 1, "error"},
        {{"--config", "other.json"}, R"({ "severity": { "trap-state": "error" } })", 0, ""},
    };
    for (const VCase& row : cases) {
        // The trace includes the configuration because rows can share their arguments: the first
        // and fourth both have none. PrintToString is needed since a vector has no stream output
        // of its own.
        SCOPED_TRACE(::testing::PrintToString(row.args) + row.config);
        // The rows share one working directory, so the configuration of the row before must go
        // first or it would also govern this one. Removing a file that does not exist is not an
        // error.
        std::filesystem::remove(Work() / "lumivar-check.json");
        if (!row.config.empty()) {
            WriteWorkFile("lumivar-check.json", row.config);
        }
        // No "check" here, because CheckJson puts it in front itself.
        std::vector<std::string> args{file};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const VJson findings = CheckJson(args, row.status);
        if (row.severity.empty()) {
            EXPECT_TRUE(findings.empty());
        } else {
            ASSERT_EQ(findings.size(), 1u);
            EXPECT_EQ(findings[0]["severity"], row.severity);
        }
    }
}

// A mistake in an option or in the configuration file stops the command with status 2 instead of
// being passed over, so a mistyped rule id or member name cannot silently leave a rule as it was.
TEST_F(VCheckTest, BadRuleControlExitsTwoNamingIt) {
    const std::string file = WriteWorkFile("shared.json", kSharedTrap);
    struct VCase {
        std::vector<std::string> args;
        std::string config;
        std::string message;
    };
    // The first message is matched only up to the first rule in its list, so new rules do not
    // break it. The place 2:28 in the malformed file is the closing bracket: the comma before it
    // is in column 27, and JSON wants another value after a comma.
    const VCase cases[] = {
        {{"--disable-rule", "nope"}, "", "--disable-rule: no rule 'nope' (rules: load-error, "},
        {{"--severity", "trap-state=fatal"}, "", "--severity: expected error, warning or note, got 'fatal'"},
        {{"--severity", "trap-state"}, "", "--severity: expected ID=error|warning|note, got 'trap-state'"},
        {{}, R"({ "disabled": [] })", "lumivar-check.json: /disabled: unknown member"},
        {{}, R"({ "severity": { "trap-state": 3 } })", "lumivar-check.json: /severity/trap-state: expected error"},
        {{}, "[ 1 ]", "lumivar-check.json: not a JSON object"},
        {{}, "{\n  \"disable\": [\"trap-state\",]\n}", "lumivar-check.json:2:28: malformed JSON"},
        {{"--config", "missing.json"}, "", "missing.json: cannot read"},
    };
    for (const VCase& row : cases) {
        SCOPED_TRACE(row.message);
        // A configuration left by an earlier row would add its own error and hide whether this
        // row's arguments were refused.
        std::filesystem::remove(Work() / "lumivar-check.json");
        if (!row.config.empty()) {
            WriteWorkFile("lumivar-check.json", row.config);
        }
        // Goes through Run, not CheckJson, because the subject is the message on standard error
        // and CheckJson would parse standard output as JSON.
        std::vector<std::string> args{"check", file};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const VCliResult result = Run(args);
        EXPECT_EQ(result.mStatus, 2);
        EXPECT_THAT(result.mErr, HasSubstr(row.message));
    }
}

// A program that reads JSON or SARIF gets a load failure as a finding with the rule "load-error".
// The status is still 2, so the failure is not mistaken for a fault found in a description that
// loaded.
TEST_F(VCheckTest, FileThatDoesNotLoadIsOneResultInMachineOutput) {
    WriteWorkFile("broken.json", "{\n  \"variants\": 3\n}");
    const VCliResult json = Run({"check", "broken.json", "--format", "json"});
    EXPECT_EQ(json.mStatus, 2);
    const VJson findings = VJson::parse(json.mOut);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0]["rule"], "load-error");
    EXPECT_EQ(findings[0]["severity"], "error");
    EXPECT_EQ(findings[0]["location"]["pointer"], "/variants");
    // The 3 that should be an array stands on the second line of the text written above.
    EXPECT_EQ(findings[0]["location"]["line"], 2);
    EXPECT_THAT(findings[0]["message"].get<std::string>(), HasSubstr("/variants: must be an array"));
    const VCliResult sarif = Run({"check", "broken.json", "--format", "sarif"});
    EXPECT_EQ(sarif.mStatus, 2);
    const VJson log = VJson::parse(sarif.mOut);
    ExpectSarif(log, 1);
    EXPECT_EQ(log["runs"][0]["results"][0]["ruleId"], "load-error");
    // The element A is never closed, which the parser can notice only at the end tag of ODX, so
    // the expected line is 3, not the 2 on which A opens.
    WriteWorkFile("broken.odx-d", "<ODX>\n<A>\n</ODX>");
    const VJson xml = VJson::parse(Run({"check", "broken.odx-d", "--format", "json"}).mOut);
    ASSERT_EQ(xml.size(), 1u);
    EXPECT_EQ(xml[0]["location"]["line"], 3);
}

// A file below the directory the command runs in gets a relative URI with a base, so the log does
// not depend on where that directory lies. A file elsewhere gets a complete file URI.
TEST_F(VCheckTest, SarifLocationsAreRelativeToTheSourceRootOrFileUris) {
    const std::string inside = WriteWorkFile("shared file.json", kSharedTrap);
    // Kept in a variable because artifact below is a reference into it; a reference into the
    // temporary result of parse would dangle.
    const VJson log = VJson::parse(Run({"check", inside, "--format", "sarif"}).mOut);
    const VJson& artifact = log["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["artifactLocation"];
    EXPECT_EQ(artifact["uri"], "shared%20file.json");
    EXPECT_EQ(artifact["uriBaseId"], "%SRCROOT%");
    const std::string root = log["runs"][0]["originalUriBaseIds"]["%SRCROOT%"]["uri"];
    EXPECT_THAT(root, StartsWith("file:///"));
    // The final slash matters: a relative URI replaces whatever follows the last slash of its
    // base, so without it "work" would drop out of the resolved path.
    EXPECT_THAT(root, ::testing::EndsWith("/work/"));
    // An example lies outside the directory the command runs in.
    const VJson outside = VJson::parse(Run({"check", Example("climate-control.odx-d"), "--format", "sarif"}).mOut);
    const VJson& far = outside["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["artifactLocation"];
    EXPECT_THAT(far["uri"].get<std::string>(), StartsWith("file:///"));
    EXPECT_THAT(far["uri"].get<std::string>(), ::testing::EndsWith("/examples/climate-control.odx-d"));
    // A complete URI needs no base, and naming one would wrongly suggest that the file lies below
    // the source root.
    EXPECT_FALSE(far.contains("uriBaseId"));
}

// An alternative transition counts as a real way into a state, and a finding that rests on one has
// to say so, since the state is entered only when the service takes that other outcome.
TEST_F(VCheckTest, AlternativeTransitionsCountAndFindingsThatDependOnOneSaySo) {
    // Go leads from A to B, or to C when refused; only Back leaves B, and
    // nothing leaves C.
    const std::string file = WriteWorkFile("alternative.json", R"({
  "stateGroups": [ { "id": "Mode", "states": [ { "id": "A" }, { "id": "B" }, { "id": "C" } ] } ],
  "protocolServices": [ { "id": "Go", "request": "31 01" }, { "id": "Back", "request": "31 02" } ],
  "variants": [ { "id": "V", "classes": [ { "id": "C", "instances": [ { "id": "I", "services": [
    { "id": "Go", "protocolService": "Go", "transitions": { "Mode": [ ["A", "B"] ] },
      "alternativeTransitions": { "Mode": [ ["A", "C", "refused"] ] } },
    { "id": "Back", "protocolService": "Back", "transitions": { "Mode": [ ["B", "A"] ] } } ] } ] } ] } ]
})");
    const VJson findings = CheckJson({file}, 0);
    // Only C is a trap. B is not, since Back leads from it to A, so a single finding also shows
    // that the ordinary transition was followed.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0]["rule"], "trap-state");
    EXPECT_EQ(findings[0]["states"], VJson({"C", "A"}));
    // The "C" in "C.I.Go" is the class, followed by the instance and the service; the state C
    // merely has the same id.
    EXPECT_THAT(findings[0]["message"].get<std::string>(),
                HasSubstr("reached only by way of an alternative transition of \"C.I.Go\""));
}

// The names are qualified by their ECU only when the package is loaded. A rule that read those ids
// would object to the dot in them, although the SHORT-NAME in the file has none.
TEST_F(VCheckTest, ShortNameRuleReadsTheFilesNamesNotTheQualifiedIds) {
    // Two ECUs whose charts share the SHORT-NAME "Session": the groups are
    // "Engine.Session" and "Brake.Session", the file's names are valid.
    std::vector<std::pair<std::string, std::string>> members{{"index.xml", "<?xml version=\"1.0\"?><CATALOG/>"}};
    // The three files are read from the source tree and packed under odx/, the ECUs together with
    // the protocol file that lies beside them.
    for (const char* pName : {"uds-protocol.odx-d", "engine.odx-d", "brake.odx-d"}) {
        members.emplace_back(std::string("odx/") + pName,
                             NTestEnvironment::ReadFile(std::string(LUMIVAR_SOURCE_DIR) + "/tests/model/odx/two-ecus/" +
                                                        pName));
    }
    const std::string file = WriteWorkFile("two.pdx", NTestEnvironment::BuildZip(members));
    const VCliResult result = Run({"check", file, "--format", "json"});
    // A package that failed to load would give a load error without the names looked for below,
    // and the test would pass without having tested the rule. Status 0 and 1 are both accepted,
    // because other findings in these files do not matter here.
    ASSERT_NE(result.mStatus, 2) << result.mErr;
    for (const VJson& finding : VJson::parse(result.mOut)) {
        // The text after the name narrows the check to messages about a chart's own name, so
        // another finding may still mention the group by its qualified id.
        EXPECT_THAT(finding["message"].get<std::string>(), Not(HasSubstr("\"Engine.Session\" of a state chart")));
        EXPECT_THAT(finding["message"].get<std::string>(), Not(HasSubstr("\"Brake.Session\" of a state chart")));
    }
}

}  // namespace
