// lumivar check: a small description with one fault of each kind reports
// exactly those, at the places the file has them; the examples report what
// they hold; the SARIF log has what the 2.1.0 format requires.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "tests/cli/CliFixture.h"
#include "tests/support/ZipBuilder.h"

namespace {

using ::testing::HasSubstr;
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
  "protocolServices": [ { "id": "Session", "request": "10" }, { "id": "Read", "request": "22" } ],
  "variants": [ { "id": "Ecu", "classes": [
    { "id": "Session", "instances": [
      { "id": "Extended", "services": [ { "id": "Start", "protocolService": "Session",
          "transitions": { "Session": [ ["Default", "Extended"], ["Extended", "Default"] ] } } ] },
      { "id": "Programming", "services": [ { "id": "Start", "protocolService": "Session",
          "transitions": { "Session": [ ["Extended", "Programming"] ] } } ] },
      { "id": "Hidden", "activated": false, "services": [ { "id": "Start", "protocolService": "Session",
          "transitions": { "Session": [ ["Default", "Isolated"] ] } } ] } ] },
    { "id": "Reset", "instances": [
      { "id": "Soft", "services": [ { "id": "Run", "protocolService": "Session",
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
     19},
    {"preconditions-name-every-state", "note", "/variants/0/classes/2/instances/0/services/0/preconditions/Session/0",
     23},
    {"service-never-runs", "warning", "/variants/0/classes/2/instances/1/services/0/preconditions/Session/0", 25},
    {"group-without-transitions", "note", "/variants/0", 9},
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

class VCheckTest : public VCliTest {
protected:
    VJson CheckJson(const std::vector<std::string>& arguments, int status) const {
        std::vector<std::string> args{"check"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        args.insert(args.end(), {"--format", "json"});
        const VCliResult result = Run(args);
        EXPECT_EQ(result.mStatus, status) << result.mErr;
        return VJson::parse(result.mOut);
    }
};

TEST_F(VCheckTest, JsonFileWithOneFaultOfEachKindReportsExactlyThoseWherePointersResolve) {
    const std::string file = WriteWorkFile("faults.json", kFaults);
    const VJson findings = CheckJson({file}, 1);
    const VJson description = VJson::parse(kFaults);
    std::set<std::tuple<std::string, std::string, std::string, std::size_t>> found;
    for (const VJson& finding : findings) {
        const std::string pointer = finding["location"]["pointer"];
        found.emplace(finding["rule"], finding["severity"], pointer, finding["location"]["line"]);
        EXPECT_EQ(finding["location"]["file"], file);
        EXPECT_TRUE(description.contains(VJson::json_pointer(pointer))) << pointer;
        EXPECT_FALSE(finding["message"].get<std::string>().empty());
    }
    EXPECT_EQ(found, kFaultFindings);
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
    const VJson findings = CheckJson({file}, 1);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0]["location"]["pointer"], "/variants/0/classes/0/instances/0/services/0/transitions/A~1B/1");
    EXPECT_EQ(findings[0]["location"]["line"], 7);
}

TEST_F(VCheckTest, FindingsNameTheirVariantGroupStatesAndServices) {
    const VJson findings = CheckJson({WriteWorkFile("faults.json", kFaults)}, 1);
    for (const VJson& finding : findings) {
        if (finding["rule"] == "transition-outside-preconditions") {
            EXPECT_EQ(finding["variant"], "Ecu");
            EXPECT_EQ(finding["stateGroup"], "Session");
            EXPECT_EQ(finding["states"], VJson({"Extended", "Default"}));
            EXPECT_EQ(finding["services"], VJson({"Reset.Soft.Run"}));
        }
        if (finding["rule"] == "shared-state-name") {
            EXPECT_EQ(finding["variant"], nullptr);
            EXPECT_EQ(finding["states"], VJson({"Extended", "Isolated"}));
        }
    }
}

TEST_F(VCheckTest, TextIsOneLinePerFindingAsACompilerWritesThem) {
    const std::string file = WriteWorkFile("faults.json", kFaults);
    const VCliResult result = Run({"check", file});
    EXPECT_EQ(result.mStatus, 1);
    const std::vector<std::string> lines = Lines(result.mOut);
    ASSERT_EQ(lines.size(), kFaultFindings.size());
    EXPECT_THAT(lines, ::testing::Contains(
                           file + ":/stateGroups/0/states/3: error: state \"Isolated\" of group \"Session\" is "
                                  "reached by no path of transitions from the first state \"Default\" in "
                                  "variant \"Ecu\" [unreachable-state]"));
}

TEST_F(VCheckTest, OdxFileReportsTheFormatsOwnRulesAtTheirLines) {
    const std::string file = WriteWorkFile("faults.odx-d", kOdxFaults);
    const VJson findings = CheckJson({file}, 1);
    std::set<std::tuple<std::string, std::string, std::size_t>> found;
    for (const VJson& finding : findings) {
        found.emplace(finding["rule"], finding["severity"], finding["location"]["line"]);
        EXPECT_EQ(finding["location"]["file"], file);
        EXPECT_THAT(finding["location"]["path"].get<std::string>(),
                    StartsWith("/ODX/DIAG-LAYER-CONTAINER[@ID='DLC']/"));
    }
    EXPECT_EQ(found, kOdxFaultFindings);
    EXPECT_EQ(findings.size(), kOdxFaultFindings.size());
    // The chart without a start state still loads, starting in its first.
    EXPECT_THAT(Run({"check", file}).mErr,
                HasSubstr("chart \"Session\" of layer \"Ecu\" has no START-STATE-SNREF; its first state \"Default\" is "
                          "taken as the start"));
}

TEST_F(VCheckTest, PackageFindingsNameTheMemberAndItsLines) {
    const std::string file =
        WriteWorkFile("faults.pdx", NTestEnvironment::BuildZip({{"index.xml", "<?xml version=\"1.0\"?><CATALOG/>"},
                                                                {"odx/faults.odx-d", kOdxFaults}}));
    std::set<std::tuple<std::string, std::string, std::size_t>> found;
    for (const VJson& finding : CheckJson({file}, 1)) {
        found.emplace(finding["rule"], finding["severity"], finding["location"]["line"]);
        EXPECT_EQ(finding["location"]["file"], file + "/odx/faults.odx-d");
    }
    EXPECT_EQ(found, kOdxFaultFindings);
}

TEST_F(VCheckTest, ExamplesReportWhatTheyHold) {
    struct VCase {
        const char* file;
        int status;
        std::multiset<std::string> rules;
    };
    const VCase cases[] = {
        {"body-controller.json", 0, {}},
        {"seat-module-greek.json", 0, {}},
        {"seat-heater.pdx", 0, {}},
        // The soft reset leaves the default session its preconditions rule
        // out, in each of the three variants; the service replacement unit
        // cannot reach level 3, which its four flash services need.
        {"engine-controller.json",
         1,
         {"transition-outside-preconditions", "transition-outside-preconditions", "transition-outside-preconditions",
          "unreachable-state", "unreachable-state", "service-never-runs", "service-never-runs", "service-never-runs",
          "service-never-runs"}},
        // SendKey's way back to Locked is an alternative transition, which
        // the rules do not count yet, so no way leads back, in all three
        // variants.
        {"climate-control.odx-d",
         0,
         {"trap-state", "trap-state", "trap-state", "trap-state", "trap-state", "trap-state"}},
    };
    for (const VCase& row : cases) {
        SCOPED_TRACE(row.file);
        std::multiset<std::string> rules;
        for (const VJson& finding : CheckJson({Example(row.file)}, row.status)) {
            rules.insert(finding["rule"].get<std::string>());
        }
        EXPECT_EQ(rules, row.rules);
    }
}

TEST_F(VCheckTest, ChosenVariantAndGroupLimitTheFindings) {
    const VJson findings =
        CheckJson({Example("engine-controller.json"), "--variant", "EngineService", "--state-group", "Security"}, 1);
    ASSERT_FALSE(findings.empty());
    for (const VJson& finding : findings) {
        EXPECT_EQ(finding["variant"], "EngineService");
        EXPECT_EQ(finding["stateGroup"], "Security");
    }
    EXPECT_TRUE(
        CheckJson({Example("engine-controller.json"), "--variant", "EngineDiesel", "--state-group", "Security"}, 0)
            .empty());
}

TEST_F(VCheckTest, WarningsAsErrorsTurnsWarningsIntoStatusOne) {
    EXPECT_EQ(Run({"check", Example("climate-control.odx-d")}).mStatus, 0);
    EXPECT_EQ(Run({"check", Example("climate-control.odx-d"), "--warnings-as-errors"}).mStatus, 1);
    EXPECT_EQ(Run({"check", Example("body-controller.json"), "--warnings-as-errors"}).mStatus, 0);
}

TEST_F(VCheckTest, BadInputExitsTwoNamingIt) {
    WriteWorkFile("broken.json", "{\"variants\": 3}");
    struct VCase {
        std::vector<std::string> args;
        std::string message;
    };
    const VCase cases[] = {
        {{Example("body-controller.json"), "--variant", "Nope"}, "--variant: no variant 'Nope'"},
        {{Example("body-controller.json"), "--state-group", "Nope"}, "--state-group: no state group 'Nope'"},
        {{Example("body-controller.json"), "--format", "xml"}, "--format: expected text, json or sarif"},
        {{"broken.json"}, "broken.json: /variants: must be an array"},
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

// What SARIF 2.1.0 requires of a log and of the parts written here: the
// version, runs with a tool driver's name, results with a message text, a
// level the format knows, a rule index that names the rule, and locations
// whose region lines count from 1.
void ExpectSarif(const VJson& log, std::size_t results) {
    ASSERT_TRUE(log.is_object());
    EXPECT_EQ(log["version"], "2.1.0");
    ASSERT_TRUE(log["runs"].is_array());
    ASSERT_EQ(log["runs"].size(), 1u);
    const VJson& run = log["runs"][0];
    ASSERT_TRUE(run["tool"]["driver"]["name"].is_string());
    const VJson& rules = run["tool"]["driver"]["rules"];
    ASSERT_TRUE(rules.is_array());
    std::set<std::string> ids;
    for (const VJson& rule : rules) {
        ASSERT_TRUE(rule["id"].is_string());
        EXPECT_TRUE(ids.insert(rule["id"].get<std::string>()).second);
        EXPECT_TRUE(rule["shortDescription"]["text"].is_string());
    }
    ASSERT_TRUE(run["results"].is_array());
    EXPECT_EQ(run["results"].size(), results);
    const std::set<std::string> levels = {"none", "note", "warning", "error"};
    for (const VJson& result : run["results"]) {
        ASSERT_TRUE(result["message"]["text"].is_string());
        EXPECT_EQ(levels.count(result["level"].get<std::string>()), 1u);
        ASSERT_TRUE(result["ruleIndex"].is_number_unsigned());
        ASSERT_LT(result["ruleIndex"].get<std::size_t>(), rules.size());
        EXPECT_EQ(rules[result["ruleIndex"].get<std::size_t>()]["id"], result["ruleId"]);
        ASSERT_TRUE(result["locations"].is_array());
        for (const VJson& location : result["locations"]) {
            const VJson& physical = location["physicalLocation"];
            ASSERT_TRUE(physical["artifactLocation"]["uri"].is_string());
            EXPECT_EQ(physical["artifactLocation"]["uri"].get<std::string>().find(' '), std::string::npos);
            if (physical.contains("region")) {
                EXPECT_GE(physical["region"]["startLine"].get<long>(), 1);
            }
        }
    }
}

TEST_F(VCheckTest, SarifLogHasWhatTheFormatRequires) {
    for (const auto& [name, text, count] : {std::tuple{"faults file.json", kFaults, kFaultFindings.size()},
                                            std::tuple{"faults file.odx-d", kOdxFaults, kOdxFaultFindings.size()}}) {
        SCOPED_TRACE(name);
        const VCliResult result = Run({"check", WriteWorkFile(name, text), "--format", "sarif"});
        EXPECT_EQ(result.mStatus, 1);
        const VJson log = VJson::parse(result.mOut);
        ExpectSarif(log, count);
    }
    // Both kinds of file give each result its line.
    for (const auto& [name, text] : {std::pair{"faults.json", kFaults}, std::pair{"faults.odx-d", kOdxFaults}}) {
        const VJson log = VJson::parse(Run({"check", WriteWorkFile(name, text), "--format", "sarif"}).mOut);
        for (const VJson& result : log["runs"][0]["results"]) {
            EXPECT_TRUE(result["locations"][0]["physicalLocation"]["region"]["startLine"].is_number()) << name;
        }
    }
}

}  // namespace
