// lumivar matrix: the body controller's matrix against a table made by hand
// from the description, and each format's form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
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

// Joins the cells with single spaces in the notation of the table above. A cell with mayRun true
// and a null "to" gives "y", and one with mayRun true and "to" set to "Locked" gives ">Locked", so
// a whole row compares as one string.
std::string Compact(const VJson& cells) {
    std::string text;
    for (const VJson& cell : cells) {
        // The text is empty only before the first cell, since every cell adds at least one
        // character. The result so has no leading or trailing space and can equal a table entry
        // exactly.
        text += text.empty() ? "" : " ";
        // Every cell must carry "to", null where the service leads nowhere: the const operator[]
        // of the JSON library may not be used on a key that is absent.
        if (!cell["to"].is_null()) {
            // A cell that names a target although the service may not run there becomes "n>S". The
            // table has no such entry, so that contradiction shows up as a mismatch instead of
            // being folded into ">S".
            text += std::string(cell["mayRun"].get<bool>() ? "" : "n") + ">" + cell["to"].get<std::string>();
        } else {
            text += cell["mayRun"].get<bool>() ? "y" : "n";
        }
    }
    return text;
}

class VMatrixTest : public VCliTest {
protected:
    // Runs the matrix command on the body controller with the options after the file, and returns
    // what it printed. The status check is an EXPECT because an ASSERT can't be used in a function
    // that returns a value; after a failure the caller still goes on with whatever output there
    // was.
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
    // An ASSERT, because the next lines index both groups. Their 3 and 5 states make the eight
    // cells of each table row, session states first.
    ASSERT_EQ(matrix["stateGroups"].size(), 2u);
    EXPECT_EQ(matrix["stateGroups"][0]["states"].size(), 3u);
    EXPECT_EQ(matrix["stateGroups"][1]["states"].size(), 5u);
    // The map sorts by key and so drops the order of the output. The order of the classes is kept
    // apart in a vector and checked on its own below.
    std::map<std::string, std::string> rows;
    std::vector<std::string> classes;
    for (const VJson& diagClass : matrix["classes"]) {
        classes.push_back(diagClass["id"]);
        for (const VJson& service : diagClass["services"]) {
            rows[service["key"]] = Compact(service["cells"]);
        }
    }
    // Comparing whole maps also catches a service that is missing from the output or one that the
    // table doesn't know, not just a wrong cell.
    EXPECT_EQ(rows, kBodyController);
    EXPECT_THAT(classes, ::testing::ElementsAre("SessionControl", "SecurityAccess", "EcuReset", "FaultMemory",
                                                "Communication", "BodyFunctions"));
}

TEST_F(VMatrixTest, ChosenGroupsAreTheColumnsInTheirOrder) {
    // With one group chosen, the session columns disappear and the cells are numbered from the
    // first security state.
    const VJson matrix = VJson::parse(Matrix({"--format", "json", "--state-group", "SecurityAccess"}));
    ASSERT_EQ(matrix["stateGroups"].size(), 1u);
    EXPECT_EQ(matrix["stateGroups"][0]["id"], "SecurityAccess");
    // This is the Level1Key row. Its full entry is "n y y n >Unlocked1 n n n"; without the three
    // session cells the last five remain, unchanged by the choice of columns.
    EXPECT_EQ(Compact(matrix["classes"][1]["services"][1]["cells"]), "n >Unlocked1 n n n");
}

TEST_F(VMatrixTest, EachFormatShowsTheSameCells) {
    // Language 1031 turns the names of classes, services and states into German, while the five
    // fixed column titles and the "yes" of the Activated column stay English.
    const std::string csv = Matrix({"--format", "csv", "--language", "1031"});
    const std::vector<std::string> csvLines = Lines(csv);
    // One header line and one line per service: 1 + 18 = 19. Unlike the markdown and text forms,
    // CSV has no separate heading lines for classes; the class is the first field of each row.
    ASSERT_EQ(csvLines.size(), 1 + kBodyController.size());
    EXPECT_EQ(csvLines[0],
              "Class,Service,Name,Request,Activated,Sitzung: Standard,Sitzung: Erweitert,Sitzung: Programmierung,"
              "Zugriffsschutz: Gesperrt,Zugriffsschutz: Startwert angefordert Stufe 1,Zugriffsschutz: Entsperrt Stufe "
              "1,Zugriffsschutz: Startwert angefordert Stufe 3,Zugriffsschutz: Entsperrt Stufe 3 (Schlüssel für "
              "Entwicklung)");
    // The marks are the Level1Key entry again: n y y n >Unlocked1 n n n. The line must end in a
    // carriage return and a line feed.
    EXPECT_THAT(csv, HasSubstr("Zugriffsschutz,SecurityAccess.Level1Key.Send,Schlüssel senden,27 02,yes,✗,✓,✓,✗,→ "
                               "Entsperrt Stufe 1,✗,✗,✗\r\n"));

    const std::string markdown = Matrix({"--format", "markdown"});
    EXPECT_THAT(
        markdown,
        HasSubstr(
            "| `SecurityAccess.Level1Key.Send` | Send key | `27 02` | ✗ | ✓ | ✓ | ✗ | → Unlocked level 1 | ✗ | ✗ | ✗ |\n"));
    // A class heading has to fill the table's full width: key, name and request plus eight states
    // give eleven columns, so the title is followed by ten empty cells.
    EXPECT_THAT(markdown, HasSubstr("| **Security access** | | | | | | | | | | |\n"));

    // Without --format the output is text. A class title starts at the margin and its services are
    // indented by two spaces, which the searches for rows below and in later tests rely on.
    const std::string text = Matrix({});
    EXPECT_THAT(text, HasSubstr("Security access\n  SecurityAccess.Level1Seed.Request "));
    EXPECT_THAT(text, HasSubstr("✓ may run in that state"));

    const std::string html = Matrix({"--format", "html"});
    EXPECT_THAT(html, HasSubstr("<!DOCTYPE html>"));
    // The group's heading spans its five state columns; a state added to the description changes
    // this number.
    EXPECT_THAT(html, HasSubstr("<th colspan=\"5\">Security access</th>"));
    EXPECT_THAT(html, HasSubstr("<td class=\"cell move\">→ Unlocked level 1</td>"));
    EXPECT_THAT(html, HasSubstr("<td class=\"request\">27 02</td>"));
    // The header row and the service column stay in view as the table scrolls.
    EXPECT_THAT(html, HasSubstr("thead { position: sticky; top: 0;"));
    EXPECT_THAT(html, HasSubstr(".key { position: sticky; left: 0;"));
    const std::vector<std::string> textLines = Lines(text);
    // rfind with position 0 tests whether the line starts with the text. The space after the key
    // keeps a longer key with the same beginning from matching.
    const auto keyLine = std::find_if(textLines.begin(), textLines.end(), [](const std::string& line) {
        return line.rfind("  SecurityAccess.Level1Key.Send ", 0) == 0;
    });
    ASSERT_NE(keyLine, textLines.end());
    // MatchesRegex has to match the whole line, hence the closing ".*". The padding is matched as
    // one or more spaces, so column widths may change without breaking this; the first mark is the
    // one for the Default session.
    EXPECT_THAT(*keyLine, ::testing::MatchesRegex("  SecurityAccess.Level1Key.Send +Send key +27 02 +✗ .*"));

    const VJson json = VJson::parse(Matrix({"--format", "json"}));
    EXPECT_EQ(json["classes"][1]["services"][1]["request"], "27 02");
}

TEST_F(VMatrixTest, JsonIsCompactUnlessPretty) {
    const std::string compact = Matrix({"--format", "json"});
    const std::string pretty = Matrix({"--format", "json", "--pretty"});
    // The whole document takes one line, and exactly one newline is expected in the output, not
    // none.
    EXPECT_EQ(std::count(compact.begin(), compact.end(), '\n'), 1);
    // A loose bound rather than an exact count: 18 services with 8 cells each are 144 cells, so a
    // layout that gives each cell at least one line passes 100 easily.
    EXPECT_GT(std::count(pretty.begin(), pretty.end(), '\n'), 100);
    // Parsed values are compared, so --pretty may change the white space but not the content.
    EXPECT_EQ(VJson::parse(compact), VJson::parse(pretty));
}

TEST_F(VMatrixTest, CsvCellsThatASpreadsheetWouldTakeForFormulasBeginWithAQuote) {
    // The raw string needs the delimiter "json" because the class name "@SUM(A1)" contains a
    // closing parenthesis followed by a quote, which would end a plain raw string there. The names
    // begin with the four characters =, -, @ and +.
    const std::string file = WriteWorkFile("formulas.json", R"json({
  "stateGroups": [ { "id": "G", "states": [ { "id": "A", "name": "=1+1" }, { "id": "B", "name": "-B" } ] } ],
  "protocolServices": [ { "id": "P", "request": "31 01" } ],
  "variants": [ { "id": "V", "classes": [ { "id": "C", "name": "@SUM(A1)", "instances": [ { "id": "I",
    "services": [ { "id": "S", "name": "+cmd|' /C calc'!A0", "protocolService": "P",
      "transitions": { "G": [ ["A", "B"] ] } } ] } ] } ] } ]
})json");
    const VCliResult result = Run({"matrix", file, "--format", "csv"});
    ASSERT_EQ(result.mStatus, 0) << result.mErr;
    const std::vector<std::string> lines = Lines(result.mOut);
    ASSERT_EQ(lines.size(), 2u);
    // A column title begins with its group's name, a cell with its mark.
    EXPECT_EQ(lines[0], "Class,Service,Name,Request,Activated,G: =1+1,G: -B");
    // The class and service names start their fields, so each gets a leading quote. The state name
    // -B doesn't, because the arrow comes before it. The service moves A to B and has no
    // preconditions, so column A shows the move and column B a plain mark.
    EXPECT_EQ(lines[1], "'@SUM(A1),C.I.S,'+cmd|' /C calc'!A0,31 01,yes,→ -B,✓");
}

TEST_F(VMatrixTest, AlternativeTransitionsShowBesideTheTransition) {
    const std::string file = WriteWorkFile("alternative.json", R"({
  "stateGroups": [ { "id": "Security", "states": [ { "id": "Locked" }, { "id": "SeedSent" }, { "id": "Unlocked" } ] } ],
  "protocolServices": [ { "id": "Key", "request": "27 02" } ],
  "variants": [ { "id": "V", "classes": [ { "id": "C", "instances": [ { "id": "I", "services": [
    { "id": "SendKey", "protocolService": "Key", "transitions": { "Security": [ ["SeedSent", "Unlocked"] ] },
      "alternativeTransitions": { "Security": [ ["SeedSent", "Locked", "wrong key"] ] } } ] } ] } ] } ]
})");
    const VCliResult text = Run({"matrix", file});
    EXPECT_THAT(text.mOut, HasSubstr("→ Unlocked | Locked"));
    const VJson json = VJson::parse(Run({"matrix", file, "--format", "json"}).mOut);
    // Cells follow the order of the states: Locked is 0, SeedSent 1 and Unlocked 2. Both the
    // transition and its alternative start from SeedSent, so they share cell 1.
    const VJson& cell = json["classes"][0]["services"][0]["cells"][1];
    EXPECT_EQ(cell["to"], "Unlocked");
    // The braces make a one-element array: alternatives are a list even when there is one, while
    // "to" is a single string.
    EXPECT_EQ(cell["alternatives"], VJson({"Locked"}));
}

TEST_F(VMatrixTest, TextWrapsIntoBlocksThatFitTheWidthAndTransposes) {
    const std::string wide = Matrix({});
    // The service, name and request columns take some 95 characters.
    const std::string narrow = Matrix({"--width", "120"});
    std::size_t longest = 0;
    for (const std::string& line : Lines(narrow)) {
        // Code points, as a terminal counts them.
        const std::size_t width = static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) {
            // Counts every byte that isn't a UTF-8 continuation byte (binary 10xxxxxx). "✗" is E2
            // 9C 97: only E2 passes, so three bytes count as one column.
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
        // Just the service rows and the header lines are measured. Lines that start otherwise,
        // such as class titles, aren't held to the width here.
        if (line.rfind("  ", 0) == 0 || line.rfind("Service ", 0) == 0) {
            longest = std::max(longest, width);
        }
    }
    EXPECT_LE(longest, 120u);
    // Every state still has its column, in some block.
    for (const char* pState : {"Default", "Extended", "Programming", "Locked", "Unlocked level 3"}) {
        EXPECT_THAT(narrow, HasSubstr(pState));
    }
    // Each further block needs its own lines, so the narrow form must be longer; equal counts
    // would mean that nothing was wrapped.
    EXPECT_GT(Lines(narrow).size(), Lines(wide).size());
    const std::string transposed = Matrix({"--transpose", "--state-group", "Session"});
    const std::vector<std::string> lines = Lines(transposed);
    // Transposed, the states become the rows, so a state name now stands at the indented start of
    // a line, where a service key stood before.
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.rfind("  Extended ", 0) == 0; }),
              lines.end());
    EXPECT_THAT(transposed, HasSubstr("State "));
    EXPECT_THAT(transposed, HasSubstr("SecurityAccess.Level1Key.Send"));
}

TEST_F(VMatrixTest, TextColumnsLineUp) {
    // Every row's cells begin where the state names above them begin.
    const std::vector<std::string> lines = Lines(Matrix({"--state-group", "Session"}));
    const auto header = std::find_if(lines.begin(), lines.end(),
                                     [](const std::string& line) { return line.rfind("Service ", 0) == 0; });
    ASSERT_NE(header, lines.end());
    // A byte offset, which equals the column as long as the header text before it is ASCII.
    const std::size_t extended = header->find("Extended");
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
    // Each row leaves one thing wrong. In the --state-group row a valid name comes before the
    // wrong one, so checking only the first value given wouldn't be enough to pass.
    const VCase cases[] = {
        {{Example("engine-controller.json")}, "several variants; choose one with --variant"},
        {{Example("body-controller.json"), "--variant", "Nope"}, "--variant: no variant 'Nope'"},
        {{Example("body-controller.json"), "--state-group", "Session", "--state-group", "Nope"},
         "--state-group: no state group 'Nope'"},
        {{Example("body-controller.json"), "--format", "pdf"}, "--format: expected text, csv, markdown, html or json"},
        {{Example("body-controller.json"), "--language", "7"}, "--language: no language 7"},
        {{Example("body-controller.json"), "--width", "5"}, "--width: expected a number of columns of at least 20"},
    };
    for (const VCase& row : cases) {
        ExpectRefused("matrix", row.args, row.message);
    }
}

}  // namespace
