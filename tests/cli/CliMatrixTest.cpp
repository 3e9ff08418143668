// lumivar matrix: the body controller's matrix against a table made by hand
// from the description, and each format's form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "tests/cli/CliFixture.h"

namespace {

using ::testing::HasSubstr;
using VJson = nlohmann::json;

// Per service: its cells for Default, Extended, Programming, then Locked,
// SeedRequested1, Unlocked1, SeedRequested3, Unlocked3. "y": may run, "n":
// may not, ">S": may run and leads to S. Read off examples/body-controller.json.
const std::map<std::string, std::string> kBodyController = {
    {"SessionControl.DefaultSession.Start", ">Default >Default >Default y >Locked >Locked >Locked >Locked"},
    {"SessionControl.ExtendedSession.Start", ">Extended >Extended n y >Locked >Locked >Locked >Locked"},
    {"SessionControl.ProgrammingSession.Start", "n >Programming >Programming n n n n y"},
    {"SecurityAccess.Level1Seed.Request", "n y y >SeedRequested1 >SeedRequested1 y y y"},
    {"SecurityAccess.Level1Key.Send", "n y y n >Unlocked1 n n n"},
    {"SecurityAccess.Level3Seed.Request", "n y y >SeedRequested3 y >SeedRequested3 y y"},
    {"SecurityAccess.Level3Key.Send", "y y y n n n >Unlocked3 n"},
    {"EcuReset.HardReset.Execute", ">Default >Default >Default y >Locked >Locked >Locked >Locked"},
    {"EcuReset.SoftReset.Execute", "n >Default >Default y y y y y"},
    {"FaultMemory.AllGroups.Clear", "y y y y y y y y"},
    {"FaultMemory.ByStatusMask.Read", "y y y y y y y y"},
    {"Communication.KeepAlive.Send", "y >Extended >Programming y y y y y"},
    {"Communication.NormalMessages.Disable", "n y y y y y y y"},
    {"Communication.DtcSetting.Off", "n y y y y y y y"},
    {"BodyFunctions.DriverDoorLock.Actuate", "n y n n n y n y"},
    {"BodyFunctions.RearWindowLift.Calibrate", "n y n n n y n y"},
    {"BodyFunctions.VariantCoding.Write", "n y n n n n n y"},
    {"BodyFunctions.ComfortLighting.Read", "y y y y y y y y"},
};

// Turns a row of JSON cells into the notation of the table above, so rows can be compared as
// strings. A null "to" gives "y" or "n", and a target state gives ">S". A cell that has a target
// but may not run becomes "n>S", a form no table row uses, so such a contradiction shows up as a
// mismatch.
std::string Compact(const VJson& cells) {
    std::string text;
    for (const VJson& cell : cells) {
        text += text.empty() ? "" : " ";
        if (!cell["to"].is_null()) {
            text += std::string(cell["mayRun"].get<bool>() ? "" : "n") + ">" + cell["to"].get<std::string>();
        } else {
            text += cell["mayRun"].get<bool>() ? "y" : "n";
        }
    }
    return text;
}

class VMatrixTest : public VCliTest {
protected:
    // Puts the command and the example file before the given options and returns standard output.
    // The status is checked with EXPECT because ASSERT macros cannot be used in a function that
    // returns a value, so after a failed run the caller still gets whatever was printed.
    std::string Matrix(const std::vector<std::string>& options) const {
        std::vector<std::string> args{"matrix", Example("body-controller.json")};
        args.insert(args.end(), options.begin(), options.end());
        const VCliResult result = Run(args);
        EXPECT_EQ(result.mStatus, 0) << result.mErr;
        return result.mOut;
    }
};

TEST_F(VMatrixTest, BodyControllerMatchesTheHandMadeTable) {
    const VJson matrix = VJson::parse(Matrix({"--format", "json"}));
    EXPECT_EQ(matrix["variant"]["id"], "BodyCtrl");
    // The sizes are asserted before the groups are indexed. Three session states and five security
    // states make up the eight cells of each table row.
    ASSERT_EQ(matrix["stateGroups"].size(), 2u);
    EXPECT_EQ(matrix["stateGroups"][0]["states"].size(), 3u);
    EXPECT_EQ(matrix["stateGroups"][1]["states"].size(), 5u);
    std::map<std::string, std::string> rows;
    std::vector<std::string> classes;
    for (const VJson& diagClass : matrix["classes"]) {
        // The rows go into a map, which loses their order, so the class order is collected
        // separately and checked at the end.
        classes.push_back(diagClass["id"]);
        for (const VJson& service : diagClass["services"]) {
            rows[service["key"]] = Compact(service["cells"]);
        }
    }
    // Map equality works both ways: a service missing from the output and one the table does not
    // know both fail.
    EXPECT_EQ(rows, kBodyController);
    EXPECT_THAT(classes, ::testing::ElementsAre("SessionControl", "SecurityAccess", "EcuReset", "FaultMemory",
                                                "Communication", "BodyFunctions"));
}

TEST_F(VMatrixTest, ChosenGroupsAreTheColumnsInTheirOrder) {
    const VJson matrix = VJson::parse(Matrix({"--format", "json", "--state-group", "SecurityAccess"}));
    ASSERT_EQ(matrix["stateGroups"].size(), 1u);
    EXPECT_EQ(matrix["stateGroups"][0]["id"], "SecurityAccess");
    // This is SecurityAccess.Level1Key.Send. Its full row is "n y y n >Unlocked1 n n n", and
    // without the three session columns the last five cells remain.
    EXPECT_EQ(Compact(matrix["classes"][1]["services"][1]["cells"]), "n >Unlocked1 n n n");
}

TEST_F(VMatrixTest, EachFormatShowsTheSameCells) {
    const std::string csv = Matrix({"--format", "csv", "--language", "1031"});
    const std::vector<std::string> csvLines = Lines(csv);
    // One header line and one line per service, 19 in all for the 18 table rows; classes get no
    // lines of their own here, unlike in the Markdown and text forms.
    ASSERT_EQ(csvLines.size(), 1 + kBodyController.size());
    EXPECT_EQ(csvLines[0],
              "Class,Service,Name,Activated,Sitzung: Standard,Sitzung: Erweitert,Sitzung: Programmierung,"
              "Zugriffsschutz: Gesperrt,Zugriffsschutz: Startwert angefordert Stufe 1,Zugriffsschutz: Entsperrt Stufe "
              "1,Zugriffsschutz: Startwert angefordert Stufe 3,Zugriffsschutz: Entsperrt Stufe 3 (Schlüssel für "
              "Entwicklung)");
    // The same service as in the Markdown check below, so its cells can be compared across
    // formats: a move shows as an arrow with the target's name in the chosen language, and the
    // line ends in CR LF.
    EXPECT_THAT(csv, HasSubstr("Zugriffsschutz,SecurityAccess.Level1Key.Send,Schlüssel senden,yes,✗,✓,✓,✗,→ "
                               "Entsperrt Stufe 1,✗,✗,✗\r\n"));

    const std::string markdown = Matrix({"--format", "markdown"});
    EXPECT_THAT(
        markdown,
        HasSubstr("| `SecurityAccess.Level1Key.Send` | Send key | ✗ | ✓ | ✓ | ✗ | → Unlocked level 1 | ✗ | ✗ | ✗ |\n"));
    // The class row is padded to ten cells to fit the table: service, name and eight states.
    EXPECT_THAT(markdown, HasSubstr("| **Security access** | | | | | | | | | |\n"));

    // Without --format the command prints the text form.
    const std::string text = Matrix({});
    EXPECT_THAT(text, HasSubstr("Security access\n  SecurityAccess.Level1Seed.Request "));
    EXPECT_THAT(text, HasSubstr("✓ may run in that state"));

    const std::string html = Matrix({"--format", "html"});
    EXPECT_THAT(html, HasSubstr("<!DOCTYPE html>"));
    // The group's heading spans its five state columns.
    EXPECT_THAT(html, HasSubstr("<th colspan=\"5\">Security access</th>"));
    EXPECT_THAT(html, HasSubstr("<td class=\"cell move\">→ Unlocked level 1</td>"));
}

TEST_F(VMatrixTest, TextColumnsLineUp) {
    // Every row's cells begin where the state names above them begin.
    const std::vector<std::string> lines = Lines(Matrix({"--state-group", "Session"}));
    // The header is found by its first word, and the result is asserted before it is dereferenced,
    // as is the row's below.
    const auto header = std::find_if(lines.begin(), lines.end(),
                                     [](const std::string& line) { return line.rfind("Service ", 0) == 0; });
    ASSERT_NE(header, lines.end());
    // find returns a byte offset, which equals the column here only as long as the text before it
    // in the header is ASCII.
    const std::size_t extended = header->find("Extended");
    // This service may not run in Default but may in Extended, so its first check mark belongs
    // under "Extended" and exactly one cross stands before it.
    const auto row = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("SecurityAccess.Level1Key.Send") != std::string::npos;
    });
    ASSERT_NE(row, lines.end());
    // The row holds "✗" (3 bytes, one column) before that column.
    EXPECT_EQ(row->find("✓"), extended + 2);
}

TEST_F(VMatrixTest, BadInputExitsTwoNamingIt) {
    struct VCase {
        std::vector<std::string> args;
        std::string message;
    };
    // The arguments leave out the command name, which the loop adds. The engine example holds
    // several variants and so needs --variant, while the body example works without it. In the
    // --state-group case a valid name comes first, showing that one good group does not hide a bad
    // one.
    const VCase cases[] = {
        {{Example("engine-controller.json")}, "several variants; choose one with --variant"},
        {{Example("body-controller.json"), "--variant", "Nope"}, "--variant: no variant 'Nope'"},
        {{Example("body-controller.json"), "--state-group", "Session", "--state-group", "Nope"},
         "--state-group: no state group 'Nope'"},
        {{Example("body-controller.json"), "--format", "pdf"}, "--format: expected text, csv, markdown, html or json"},
        {{Example("body-controller.json"), "--language", "7"}, "--language: no language 7"},
    };
    for (const VCase& row : cases) {
        SCOPED_TRACE(row.message);
        std::vector<std::string> args{"matrix"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const VCliResult result = Run(args);
        // These are EXPECT checks so that one failing case does not keep the rest from running;
        // the trace above tells which case failed.
        EXPECT_EQ(result.mStatus, 2);
        EXPECT_THAT(result.mErr, HasSubstr(row.message));
        // Bad input must leave standard output empty, so no partial matrix is printed along with
        // the error.
        EXPECT_EQ(result.mOut, "");
    }
}

}  // namespace
