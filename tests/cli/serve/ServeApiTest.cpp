// The server's HTTP API against the layout tool's own image map of the same
// drawing and against the description file itself.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include "tests/cli/ImageGeometry.h"
#include "tests/cli/serve/ServeFixture.h"
#include "tests/support/Files.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchDir.h"

namespace {

using VJson = nlohmann::json;
using VMoves = std::vector<std::pair<std::string, std::string>>;

// A valid image request to which the tests append further options, so additions start with & and
// not with a question mark.
const std::string kImage = "/api/image?variant=BodyCtrl&group=Session";
// Not complete by itself: a hit also needs x and y, which each use appends.
const std::string kAt = "/api/at?variant=BodyCtrl&group=Session";

// Parses the example as plain JSON, without the program's own loader, so the expected values do
// not come from the code under test.
VJson ReadExample(const std::string& example) {
    std::ifstream in(VServeFixture::ExamplePath(example));
    return VJson::parse(in);
}

// What the file says about `state`: the services of activated instances that
// lead away from it and into it (for one source the last pair wins), and
// whether `highlight` may run there.
struct VExpected {
    // Pairs of a service key and the state at the other end: the target when leaving, the source
    // when entering.
    VMoves leaving;
    VMoves entering;
    // Stays empty when `highlight` names no service of the variant, which the API expresses as
    // null.
    std::optional<bool> mayRun;
};

// Works out the expected answer by walking classes, instances and services in file order. The
// results are compared as vectors, so that order is part of what the server must keep.
VExpected FromFile(const VJson& file, const std::string& variantId, const std::string& group, const std::string& state,
                   const std::string& highlight) {
    VExpected expected;
    std::vector<std::string> states;
    for (const VJson& g : file["stateGroups"]) {
        if (g["id"] == group) {
            for (const VJson& s : g["states"]) {
                // Collects the group's states in file order, which later decides the order of the
                // entering moves.
                states.push_back(s["id"]);
            }
        }
    }
    for (const VJson& variant : file["variants"]) {
        if (variant["id"] != variantId) {
            continue;
        }
        for (const VJson& diagClass : variant["classes"]) {
            for (const VJson& instance : diagClass["instances"]) {
                for (const VJson& service : instance["services"]) {
                    // A service is addressed by three ids joined with dots, as in
                    // SecurityAccess.Level1.SendKey.
                    const std::string key = diagClass["id"].get<std::string>() + "." +
                                            instance["id"].get<std::string>() + "." + service["id"].get<std::string>();
                    // Stands before the check for activation: a highlighted service of an inactive
                    // instance still gets an answer to whether it may run, although it adds no
                    // moves.
                    if (key == highlight) {
                        // Missing preconditions, or none for this group, become an empty array,
                        // and that means the service may run in every state.
                        const VJson preconditions =
                            service.value("preconditions", VJson::object()).value(group, VJson::array());
                        expected.mayRun = preconditions.empty() || std::find(preconditions.begin(), preconditions.end(),
                                                                             state) != preconditions.end();
                    }
                    // An instance without the field counts as activated.
                    if (!instance.value("activated", true)) {
                        continue;
                    }
                    // Keyed by source state, so a later pair replaces an earlier one: from [A, B]
                    // and [A, C] only A to C remains.
                    std::map<std::string, std::string> target;
                    for (const VJson& pair :
                         service.value("transitions", VJson::object()).value(group, VJson::array())) {
                        target[pair[0]] = pair[1];
                    }
                    // Asks with count() first, because operator[] on a std::map would add an entry
                    // for a state that has no transition.
                    if (target.count(state) != 0) {
                        expected.leaving.emplace_back(key, target[state]);
                    }
                    // Goes through the group's states and not through the map, whose keys are
                    // sorted by name, so entering moves come in the order of the states. A
                    // transition from a state to itself turns up both as leaving and as entering.
                    for (const std::string& from : states) {
                        if (target.count(from) != 0 && target[from] == state) {
                            expected.entering.emplace_back(key, from);
                        }
                    }
                }
            }
        }
    }
    return expected;
}

// Brings the server's list into the form FromFile gives, with "to" as the other end for leaving
// moves and "from" for entering ones. at() throws when a member is missing, so an incomplete move
// fails the test. Further members of a move are not looked at.
VMoves Moves(const VJson& list, const char* pOtherEnd) {
    VMoves moves;
    for (const VJson& move : list) {
        moves.emplace_back(move.at("service"), move.at(pOtherEnd));
    }
    return moves;
}

// Builds the query in the map's sorted order, so group comes before variant:
// "?group=Session&variant=BodyCtrl". Values are percent-encoded, names are taken as they are, and
// an empty map gives an empty string.
std::string Query(const std::map<std::string, std::string>& params) {
    std::string query;
    for (const auto& [name, value] : params) {
        query += (query.empty() ? "?" : "&") + name + "=" + httplib::detail::encode_query_param(value);
    }
    return query;
}

// One chart of an example file, drawn at a given resolution. The mark is counted per case, because
// one of the two compact charts below has a mark and the other has none.
struct VHitCase {
    const char* mTitle;
    const char* mExample;
    int mDpi;
    std::map<std::string, std::string> mParams;  // variant, group and options
    // Nodes drawn besides the states: the compact style's mark.
    std::size_t mMarks = 0;
};

void PrintTo(const VHitCase& c, std::ostream* pOut) {
    *pOut << c.mTitle;
}

class ServeHits : public ::testing::TestWithParam<VHitCase> {};

// Compares three independent sources for one chart: the server's answers, the layout tool's own
// image map of the DOT text the server used, and the description file read as JSON.
TEST_P(ServeHits, EveryStateCentreAnswersWithTheStateAndItsServices) {
    const VHitCase& c = GetParam();
    VServeFixture server(c.mExample, c.mDpi);
    const VJson file = ReadExample(c.mExample);
    // variant and group are required in each case; at() throws if one is left out, while highlight
    // and language have defaults.
    const std::string variant = c.mParams.at("variant");
    const std::string group = c.mParams.at("group");
    const std::string highlight = c.mParams.count("highlight") != 0 ? c.mParams.at("highlight") : "";
    // 0 asks for the description's default language; a test further down checks that it gives the
    // same configuration as leaving the parameter out.
    const std::string language = c.mParams.count("language") != 0 ? c.mParams.at("language") : "0";

    // The image is requested before LastDot() is read, since the DOT text exists only after a
    // rendering.
    const httplib::Result image = server.Client().Get("/api/image" + Query(c.mParams));
    // A Result is false when no response arrived, and using -> on it would then be invalid;
    // therefore this is asserted before the status is read.
    ASSERT_TRUE(image);
    ASSERT_EQ(image->status, 200) << image->body;
    EXPECT_EQ(image->get_header_value("Content-Type"), "image/png");
    const NTestEnvironment::VScratchDir scratch("serve-map-");
    // Has to come before the tool is run below: that command reads map.dot from the scratch
    // directory, where this step leaves it.
    const std::vector<VArea> areas = ToolAreas(server.LastDot(), scratch.Path());
    // The image is the one the layout tool draws from that DOT text.
    const auto drawn = NTestEnvironment::RunProgram({"dot", "-Tpng", (scratch.Path() / "map.dot").string()});
    ASSERT_TRUE(drawn);
    // PngSize gives nullopt for anything that is no PNG, so this is settled before the sizes are
    // dereferenced.
    ASSERT_TRUE(PngSize(image->body));
    EXPECT_EQ(PngSize(image->body)->mWidth, PngSize(*drawn)->mWidth);
    EXPECT_EQ(PngSize(image->body)->mHeight, PngSize(*drawn)->mHeight);
    // Fetched in the chart's own language, because the state names are compared with those in the
    // hit answers.
    const VJson description = JsonBody(server.Client().Get("/api/description?language=" + language));

    const VJson states = GroupStates(description, group);
    // One area for each state plus the marks: a chart with 5 states and one mark must have 6. A
    // missing or extra node stops the test before indexes are used.
    ASSERT_EQ(areas.size(), states.size() + c.mMarks);
    for (const VArea& area : areas) {
        // States take the indexes from 0 upward and a mark comes after them: with 5 states, 0 to 4
        // are states and 5 is the mark.
        if (area.mIndex >= states.size()) {
            std::map<std::string, std::string> params = c.mParams;
            params["x"] = std::to_string(area.mCentreX);
            params["y"] = std::to_string(area.mCentreY);
            EXPECT_TRUE(JsonBody(server.Client().Get("/api/at" + Query(params)))["state"].is_null())
                << "the mark is no state";
            continue;
        }
        const VJson& drawn = states[area.mIndex];
        // Adds the state to every failure message until the end of this round, since the checks
        // below look alike for all states.
        SCOPED_TRACE(drawn.dump());
        std::map<std::string, std::string> params = c.mParams;
        params["x"] = std::to_string(area.mCentreX);
        params["y"] = std::to_string(area.mCentreY);
        const VJson answer = JsonBody(server.Client().Get("/api/at" + Query(params)));
        // Checked first, so that a centre which hits nothing is reported with the whole answer and
        // the id is not read from null.
        ASSERT_TRUE(answer.contains("state") && answer["state"].is_object()) << answer.dump();
        // Compares the whole object with the entry in the description, so the name must agree as
        // well as the id.
        EXPECT_EQ(answer["state"], drawn);
        const std::string id = answer["state"]["id"];

        const VExpected expected = FromFile(file, variant, group, id, highlight);
        EXPECT_EQ(Moves(answer["leaving"], "to"), expected.leaving);
        EXPECT_EQ(Moves(answer["entering"], "from"), expected.entering);
        // An empty optional means that no service was highlighted or found; the answer must then
        // be null and not false.
        if (expected.mayRun) {
            EXPECT_EQ(answer["mayRun"], *expected.mayRun);
        } else {
            EXPECT_TRUE(answer["mayRun"].is_null());
        }
    }

    // The image's margin holds no state.
    std::map<std::string, std::string> corner = c.mParams;
    // Pixel 1,1 lies in the pad that the layout tool leaves around the drawing.
    corner["x"] = "1";
    corner["y"] = "1";
    const VJson none = JsonBody(server.Client().Get("/api/at" + Query(corner)));
    const std::string configuration = image->get_header_value("X-Lumivar-Configuration");
    EXPECT_FALSE(configuration.empty());
    // Comparing the complete object shows that a miss still has all its members, with empty lists
    // and nulls, and that nothing else has been added.
    EXPECT_EQ(none, VJson({{"configuration", configuration},
                           {"state", nullptr},
                           {"leaving", VJson::array()},
                           {"entering", VJson::array()},
                           {"mayRun", nullptr}}));
    // One rendering served the image and every hit.
    EXPECT_EQ(server.Explorer().RenderCount(), 1);

    // The layout: the PNG's size, and each state's box where the tool's own
    // image map puts it, its centre answered with that state.
    const VJson layout = JsonBody(server.Client().Get("/api/layout" + Query(c.mParams)));
    EXPECT_EQ(layout["configuration"], configuration);
    EXPECT_EQ(layout["width"], PngSize(image->body)->mWidth);
    EXPECT_EQ(layout["height"], PngSize(image->body)->mHeight);
    // The chart starts in the first state of the group.
    EXPECT_EQ(layout["startState"], states[0]["id"]);
    // Nodes are listed in the order of the group's states, without a mark, so the index of an area
    // can also be used for the nodes below.
    ASSERT_EQ(layout["nodes"].size(), states.size());
    for (const VArea& area : areas) {
        if (area.mIndex >= states.size()) {
            continue;
        }
        const VJson& node = layout["nodes"][area.mIndex];
        EXPECT_EQ(node["state"], states[area.mIndex]["id"]);
        EXPECT_EQ(node["name"], states[area.mIndex]["name"]);
        // x and y give the upper left corner of the box: with x at 10 and a width of 54 the centre
        // is at 37.
        const double x = node["x"].get<double>() + node["width"].get<double>() / 2;
        const double y = node["y"].get<double>() + node["height"].get<double>() / 2;
        // The layout has fractions of a pixel while the areas are in whole pixels, so a difference
        // of up to 2 is accepted.
        EXPECT_NEAR(x, area.mCentreX, 2.0) << node.dump();
        EXPECT_NEAR(y, area.mCentreY, 2.0) << node.dump();
        std::map<std::string, std::string> params = c.mParams;
        // Cut to whole pixels because a hit takes no fractions; a case further down expects 3.5 to
        // be refused.
        params["x"] = std::to_string(static_cast<int>(x));
        params["y"] = std::to_string(static_cast<int>(y));
        EXPECT_EQ(JsonBody(server.Client().Get("/api/at" + Query(params)))["state"]["id"], node["state"]);
    }
    // Gray states are those the highlighted service may not run in.
    std::vector<std::string> gray;
    // Built in the order of the states, which is also the order the layout has to use.
    for (const VJson& state : states) {
        const VExpected expected = FromFile(file, variant, group, state["id"], highlight);
        // An optional compared with false is equal only if it holds false. Without a highlight it
        // is empty, so no state is added and an empty array is expected.
        if (expected.mayRun == false) {
            gray.push_back(state["id"]);
        }
    }
    EXPECT_EQ(layout["grayStates"], VJson(gray));
    EXPECT_EQ(layout["highlight"], highlight.empty() ? VJson(nullptr) : VJson(highlight));
}

// The cases vary what can shift a box or change an answer: the resolution (72, 96 and 150), longer
// qualified or translated labels, Greek names, colours, a highlight and the compact style. A new
// compact case has to say how many marks its chart has, or the count of areas will not match.
INSTANTIATE_TEST_SUITE_P(
    Examples, ServeHits,
    ::testing::Values(
        VHitCase{"BodySessions", "body-controller.json", 96, {{"variant", "BodyCtrl"}, {"group", "Session"}}},
        VHitCase{"BodySecurityGermanQualified",
                 "body-controller.json",
                 96,
                 {{"variant", "BodyCtrl"}, {"group", "SecurityAccess"}, {"language", "1031"}, {"qualified", "1"}}},
        VHitCase{"EngineSecurityHighlighted",
                 "engine-controller.json",
                 96,
                 {{"variant", "EngineHybrid"},
                  {"group", "Security"},
                  {"colors", "1"},
                  {"highlight", "SecurityAccess.Level1.SendKey"}}},
        VHitCase{"EngineSessionsWithAnInstanceOff",
                 "engine-controller.json",
                 150,
                 {{"variant", "EngineHybrid"},
                  {"group", "Session"},
                  {"highlight", "Data.ParticulateFilterRegeneration.Start"}}},
        VHitCase{"SeatGreek", "seat-module-greek.json", 72, {{"variant", "SeatModule"}, {"group", "Session"}}},
        VHitCase{"EngineSecurityCompactHighlighted",
                 "engine-controller.json",
                 96,
                 {{"variant", "EngineHybrid"},
                  {"group", "Security"},
                  {"colors", "1"},
                  {"style", "compact"},
                  {"highlight", "SecurityAccess.Level1.SendKey"}},
                 1},
        VHitCase{"BodySessionsCompact",
                 "body-controller.json",
                 150,
                 {{"variant", "BodyCtrl"}, {"group", "Session"}, {"style", "compact"}}}),
    [](const auto& info) { return std::string(info.param.mTitle); });

// The style "auto" is compact for a chart with more parallel edges than
// states, full for the others; either way the configuration names the style
// drawn, and a service has the same colour in both styles.
TEST(ServeApi, TheStyleIsChosenPerChartAndKeepsTheServicesColours) {
    VServeFixture server("engine-controller.json");
    const std::string security = "/api/layout?variant=EngineHybrid&group=Security&colors=1";
    const std::string session = "/api/layout?variant=EngineHybrid&group=Session&colors=1";
    struct VCase {
        std::string path;
        const char* style;
    };
    // Without a style the chart is drawn in full. "auto" must be answered with the style it came
    // to, compact for both engine charts, and not with the word "auto".
    for (const VCase& c : {VCase{security, "full"}, VCase{security + "&style=full", "full"},
                           VCase{security + "&style=compact", "compact"}, VCase{security + "&style=auto", "compact"},
                           VCase{session + "&style=auto", "compact"}}) {
        const VJson layout = JsonBody(server.Client().Get(c.path));
        EXPECT_EQ(layout["style"], c.style) << c.path;
        const std::string configuration = layout["configuration"];
        // Takes the text from the last & to the end, such as "&style=compact". This works while
        // the style is the last part of the configuration's name; a part added after it would
        // break the check.
        EXPECT_EQ(configuration.substr(configuration.rfind('&')), std::string("&style=") + c.style) << c.path;
    }
    const VJson full = JsonBody(server.Client().Get(security));
    const VJson compact = JsonBody(server.Client().Get(security + "&style=compact"));
    // Demands a good number of services first, so that the equality below cannot hold merely
    // because both lists are empty or short.
    ASSERT_GE(full["services"].size(), 10u);
    // Compares keys and colours in one step, in the same order.
    EXPECT_EQ(compact["services"], full["services"]);
    // The compact style may draw a mark besides the states, but it must not show up among the
    // nodes.
    EXPECT_EQ(compact["nodes"].size(), full["nodes"].size());

    const httplib::Result bad = server.Client().Get(security + "&style=tidy");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    EXPECT_NE(bad->body.find("style"), std::string::npos) << bad->body;

    // A chain without parallel edges stays full.
    const NTestEnvironment::VScratchDir scratch("serve-style-");
    const std::filesystem::path chain = scratch.Path() / "chain.json";
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the file before the server below opens it. The three transitions, Default to Extended,
    // Extended to itself and Extended to Programming, each join a different pair of states, so no
    // two edges are parallel.
    std::ofstream(chain) << R"({
  "languages": [{"id": 1033, "name": "English"}], "defaultLanguage": 1033,
  "stateGroups": [{"id": "Session", "name": "Session", "states": [
    {"id": "Default", "name": "Default"}, {"id": "Extended", "name": "Extended"}, {"id": "Programming", "name": "Programming"}]}],
  "protocolServices": [{"id": "DSC", "request": "10"}],
  "variants": [{"id": "Ecu", "name": "Ecu", "classes": [{"id": "S", "name": "S", "instances": [
    {"id": "E", "name": "E", "staticValue": 3, "services": [{"id": "Start", "name": "Start", "protocolService": "DSC",
       "transitions": {"Session": [["Default", "Extended"], ["Extended", "Extended"]]}}]},
    {"id": "P", "name": "P", "staticValue": 2, "services": [{"id": "Start", "name": "Start", "protocolService": "DSC",
       "transitions": {"Session": [["Extended", "Programming"]]}}]}]}]}]
})";
    VServeFixture small(chain.string());
    EXPECT_EQ(JsonBody(small.Client().Get("/api/layout?variant=Ecu&group=Session&style=auto"))["style"], "full");
}

TEST(ServeApi, DescriptionListsLanguagesGroupsVariantsAndServices) {
    VServeFixture server("body-controller.json");
    const VJson english = JsonBody(server.Client().Get("/api/description"));
    // With no language in the request the answer uses the description's default and says which one
    // that is.
    EXPECT_EQ(english["language"], 1033);
    EXPECT_EQ(english["languages"],
              VJson::parse(R"([{"id": 1033, "name": "English"}, {"id": 1031, "name": "Deutsch"}])"));
    ASSERT_EQ(english["stateGroups"].size(), 2u);
    EXPECT_EQ(english["stateGroups"][0], VJson::parse(R"({"id": "Session", "name": "Session", "states": [
        {"id": "Default", "name": "Default"}, {"id": "Extended", "name": "Extended"},
        {"id": "Programming", "name": "Programming"}]})"));
    ASSERT_EQ(english["variants"].size(), 1u);
    EXPECT_EQ(english["variants"][0]["id"], "BodyCtrl");
    EXPECT_EQ(english["variants"][0]["name"], "Body controller");
    const VJson& services = english["variants"][0]["services"];
    // The count and the indexes below are tied to the example file; a service added to or moved in
    // body-controller.json needs changes here.
    ASSERT_EQ(services.size(), 18u);
    EXPECT_EQ(services[1]["key"], "SessionControl.ExtendedSession.Start");
    EXPECT_EQ(services[1]["name"], "Start extended session");
    EXPECT_EQ(services.back()["key"], "BodyFunctions.ComfortLighting.Read");
    // Services of inactive instances are not left out of the list but marked, so a client can tell
    // them apart.
    EXPECT_EQ(services.back()["activated"], false);

    // Only the language differs from the first request, so the same indexes must lead to the same
    // entries under their German names.
    const VJson german = JsonBody(server.Client().Get("/api/description?language=1031"));
    EXPECT_EQ(german["language"], 1031);
    EXPECT_EQ(german["stateGroups"][0]["name"], "Sitzung");
    EXPECT_EQ(german["stateGroups"][0]["states"][1]["name"], "Erweitert");
    EXPECT_EQ(german["variants"][0]["name"], "Karosseriesteuergerät");
}

// Two configurations that differ only in their labels must not share an image or a layout.
TEST(ServeApi, EachConfigurationRendersOnceAndKeepsItsOwnDrawing) {
    VServeFixture server("body-controller.json");
    const NTestEnvironment::VScratchDir scratch("serve-map-");
    const std::string plain = "/api/image?variant=BodyCtrl&group=Session";
    const std::string qualified = plain + "&qualified=1";

    const httplib::Result first = server.Client().Get(plain);
    ASSERT_TRUE(first);
    // Read between the two requests, because LastDot() gives the text of the latest rendering and
    // the second request replaces it.
    const std::vector<VArea> plainAreas = ToolAreas(server.LastDot(), scratch.Path());
    const httplib::Result second = server.Client().Get(qualified);
    ASSERT_TRUE(second);
    const std::vector<VArea> qualifiedAreas = ToolAreas(server.LastDot(), scratch.Path());
    EXPECT_EQ(server.Explorer().RenderCount(), 2);
    // Longer labels move the states.
    ASSERT_EQ(plainAreas.size(), qualifiedAreas.size());
    // Different widths prove that the two drawings differ; otherwise a mix-up of the layouts below
    // could go unnoticed.
    EXPECT_NE(PngSize(first->body)->mWidth, PngSize(second->body)->mWidth);

    const httplib::Result again = server.Client().Get(plain);
    ASSERT_TRUE(again);
    // The bytes are identical and the count stays at 2, so the first image was kept while the
    // second was made.
    EXPECT_EQ(again->body, first->body);
    EXPECT_EQ(server.Explorer().RenderCount(), 2);

    // Hits on each image come from that image's own layout.
    const VJson states = GroupStates(JsonBody(server.Client().Get("/api/description")), "Session");
    for (const auto& [path, areas] : {std::pair{plain, plainAreas}, std::pair{qualified, qualifiedAreas}}) {
        for (const VArea& area : areas) {
            // Takes the query of the image address from its question mark on and puts it behind
            // /api/at, so the hit asks for exactly the configuration of that image.
            const std::string at = "/api/at" + path.substr(path.find('?')) + "&x=" + std::to_string(area.mCentreX) +
                                   "&y=" + std::to_string(area.mCentreY);
            const VJson answer = JsonBody(server.Client().Get(at));
            ASSERT_TRUE(answer["state"].is_object()) << at;
            EXPECT_EQ(answer["state"], states[area.mIndex]) << at;
        }
    }
    // Hits that alternate between two kept configurations must not cause a new rendering either.
    EXPECT_EQ(server.Explorer().RenderCount(), 2);
}

TEST(ServeApi, TheLeastRecentlyUsedConfigurationIsDroppedFirst) {
    VServeFixture server("body-controller.json");
    std::vector<std::string> configurations;
    const VJson description = JsonBody(server.Client().Get("/api/description"));
    // Each service is highlighted with plain and with qualified labels, which gives two
    // configurations for each; with the 18 services of this example that makes 36. Fetching the
    // description draws nothing, so the count starts at 0.
    for (const VJson& service : description["variants"][0]["services"]) {
        for (const char* options : {"", "&qualified=1"}) {
            configurations.push_back(kImage + "&highlight=" + service["key"].get<std::string>() + options);
        }
    }
    // Traced with a cache of 4: requests 0 to 3 fill it with 4 renderings, 0 is used again, and 4
    // pushes out 1, the oldest, as the fifth. Asking for 0 and 3 adds nothing, and asking for 1 is
    // the sixth, which is kept + 2.
    const int kept = static_cast<int>(VExplorer::CacheSize);
    // There has to be at least one configuration more than the cache holds, or nothing would be
    // dropped and index `kept` would be out of range.
    ASSERT_GT(static_cast<int>(configurations.size()), kept);
    for (int i = 0; i < kept; ++i) {
        ASSERT_TRUE(server.Client().Get(configurations[i]));
    }
    // The first is used again, so the second is the oldest when one more comes.
    ASSERT_TRUE(server.Client().Get(configurations[0]));
    ASSERT_TRUE(server.Client().Get(configurations[kept]));
    EXPECT_EQ(server.Explorer().RenderCount(), kept + 1);
    // This and the next request ask for the one used again and the last one loaded, both of which
    // must still be there. They come before the dropped one, because loading that again pushes out
    // another entry.
    ASSERT_TRUE(server.Client().Get(configurations[0]));
    ASSERT_TRUE(server.Client().Get(configurations[kept - 1]));
    EXPECT_EQ(server.Explorer().RenderCount(), kept + 1);
    // The second was the least recently used when the extra one arrived, so it has to be drawn
    // again.
    ASSERT_TRUE(server.Client().Get(configurations[1]));
    EXPECT_EQ(server.Explorer().RenderCount(), kept + 2);
}

// A hit or a layout before any image draws the view the page shows, the SVG;
// its image and every later hit and layout come from that one rendering.
// The PNG is drawn only when asked for, and moves none of those answers.
TEST(ServeApi, AHitBeforeTheImageRendersTheSvgOnce) {
    VServeFixture server("body-controller.json");
    // Asked first on purpose: no image has been requested, so the hit itself has to bring about
    // the rendering.
    const VJson corner = JsonBody(server.Client().Get(kAt + "&x=1&y=1"));
    EXPECT_TRUE(corner["state"].is_null());
    EXPECT_EQ(server.Explorer().RenderCount(), 1);
    // Kept as text and not parsed, so that the comparison after the PNG is byte for byte.
    const std::string layout = server.Client().Get("/api/layout?variant=BodyCtrl&group=Session")->body;
    const httplib::Result svg = server.Client().Get(kImage + "&format=svg");
    ASSERT_TRUE(svg);
    EXPECT_EQ(svg->get_header_value("Content-Type"), "image/svg+xml");
    // The SVG was already there from the hit, so asking for it must not raise the count.
    EXPECT_EQ(server.Explorer().RenderCount(), 1);
    const NTestEnvironment::VScratchDir scratch("serve-map-");
    // Taken before the PNG is requested, so the areas belong to the rendering that answered the
    // first hit.
    const std::vector<VArea> areas = ToolAreas(server.LastDot(), scratch.Path());
    ASSERT_FALSE(areas.empty());
    const VJson answer = JsonBody(server.Client().Get(kAt + "&x=" + std::to_string(areas[0].mCentreX) +
                                                      "&y=" + std::to_string(areas[0].mCentreY)));
    EXPECT_EQ(answer["state"],
              GroupStates(JsonBody(server.Client().Get("/api/description")), "Session")[areas[0].mIndex]);
    const httplib::Result image = server.Client().Get(kImage);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->status, 200);
    // The second rendering is the PNG, which the hits and the layout had not needed.
    EXPECT_EQ(server.Explorer().RenderCount(), 2);
    // Drawing the PNG must not replace the layout: a page that already shows the SVG would
    // otherwise get boxes from another rendering.
    EXPECT_EQ(server.Client().Get("/api/layout?variant=BodyCtrl&group=Session")->body, layout);
    EXPECT_EQ(server.Explorer().RenderCount(), 2);
}

// States that share a drawn name: the later one is drawn under an ID of its
// own, and the layout gives it its own box, found again by a hit at its
// centre.
TEST(ServeApi, StatesThatShareANameEachHaveTheirBox) {
    const NTestEnvironment::VScratchDir scratch("serve-shared-");
    VJson file = ReadExample("body-controller.json");
    // A reference into `file`, so the new names below end up in the text that is written out.
    VJson& states = file["stateGroups"][0]["states"];
    // Changes the English name only; the ids stay distinct, and they are what the test uses to
    // tell the states apart.
    states[1]["name"]["1033"] = "Default";
    states[2]["name"]["1033"] = "Default";
    const std::filesystem::path path = scratch.Path() / "shared.json";
    NTestEnvironment::WriteFile(path, file.dump());
    VServeFixture server(path.string());
    const std::string query = "?variant=BodyCtrl&group=Session&colors=1";
    const VJson layout = JsonBody(server.Client().Get("/api/layout" + query));
    ASSERT_EQ(layout["nodes"].size(), 3u) << layout.dump();
    // The first state keeps the shared name and the later ones get a number in the order of the
    // group, starting from 2.
    const std::vector<std::pair<std::string, std::string>> expected{{"Default", "Default"},
                                                                    {"Extended", "Default (2)"},
                                                                    {"Programming", "Default (3)"}};
    // A set drops duplicates, so two states placed on the same box would leave fewer than 3
    // centres.
    std::set<std::pair<double, double>> centres;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const VJson& node = layout["nodes"][i];
        EXPECT_EQ(node["state"], expected[i].first);
        EXPECT_EQ(node["name"], expected[i].second);
        const double x = node["x"].get<double>() + node["width"].get<double>() / 2;
        const double y = node["y"].get<double>() + node["height"].get<double>() / 2;
        centres.emplace(x, y);
        // Goes back from the box to the state: a lookup by drawn name alone would give Default for
        // all three.
        const VJson answer =
            JsonBody(server.Client().Get("/api/at" + query + "&x=" + std::to_string(static_cast<int>(x)) +
                                         "&y=" + std::to_string(static_cast<int>(y))));
        EXPECT_EQ(answer["state"]["id"], expected[i].first) << node.dump();
    }
    EXPECT_EQ(centres.size(), 3u) << "every state a place of its own";
    // Every service with an edge is listed with its colour, also those whose
    // edges lead only between the renamed states.
    ASSERT_FALSE(layout["services"].empty());
    for (const VJson& service : layout["services"]) {
        EXPECT_TRUE(service["color"].is_string()) << service;
        EXPECT_TRUE(service["rgb"].is_string()) << service;
    }
}

// Sends 12 requests for 4 configurations at the same time; requests that arrive while their image
// is still being drawn must wait for it and not start a second rendering.
TEST(ServeApi, ConcurrentRequestsRenderEachConfigurationOnce) {
    VServeFixture server("engine-controller.json");
    const std::vector<std::string> configurations = {
        "/api/image?variant=EngineDiesel&group=Session", "/api/image?variant=EngineHybrid&group=Security",
        "/api/image?variant=EngineService&group=DtcSetting&colors=1",
        "/api/image?variant=EngineHybrid&group=Communication&language=1031"};
    // Every configuration asked from three clients at once.
    std::vector<std::string> bodies(configurations.size() * 3);
    std::vector<int> statuses(bodies.size(), 0);
    std::vector<std::thread> clients;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        // The index is captured by value because the loop goes on changing it; the rest is
        // captured by reference and outlives the threads, which are joined below.
        clients.emplace_back([&, i] {
            // A client for each thread, so the requests do not queue up on one connection.
            httplib::Client client("127.0.0.1", server.Port());
            // In seconds; generous because an answer may have to wait for several renderings.
            client.set_read_timeout(120);
            const httplib::Result result = client.Get(configurations[i % configurations.size()]);
            // A request without a response leaves its status at 0, which the check for 200 reports
            // after the join.
            if (result) {
                statuses[i] = result->status;
                bodies[i] = result->body;
            }
        });
    }
    // The results may be read only after all threads have ended.
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_EQ(server.Explorer().RenderCount(), static_cast<int>(configurations.size()));
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        EXPECT_EQ(statuses[i], 200) << configurations[i % configurations.size()];
        // Index i modulo 4 is the first request for the same configuration, so 0, 4 and 8 must
        // have received the same bytes.
        EXPECT_EQ(bodies[i], bodies[i % configurations.size()]) << configurations[i % configurations.size()];
    }
    // Each image is its own configuration's: the states drawn where the
    // layout tool puts them for a rendering of that configuration alone.
    for (const std::string& configuration : configurations) {
        // A fresh server draws this configuration with nothing else going on and thus shows what
        // the parallel run should have given.
        VServeFixture alone("engine-controller.json");
        const httplib::Result result = alone.Client().Get(configuration);
        ASSERT_TRUE(result);
        // The distance from the start of the vector gives the index of the configuration. This
        // needs the loop variable to be a reference to the element; with a copy the subtraction
        // would be meaningless.
        EXPECT_EQ(PngSize(result->body)->mWidth, PngSize(bodies[&configuration - configurations.data()])->mWidth)
            << configuration;
        EXPECT_EQ(PngSize(result->body)->mHeight, PngSize(bodies[&configuration - configurations.data()])->mHeight)
            << configuration;
    }
}

// A request that must be turned down. mStatus is 400 where a parameter is missing, malformed,
// repeated or not known, and 404 where a well-formed value or path names nothing that exists.
struct VBadCase {
    const char* mTitle;
    std::string mTarget;
    int mStatus;
    // Expected twice in the answer: as the value of "parameter" and within the error text.
    const char* mParameter;
};

void PrintTo(const VBadCase& c, std::ostream* pOut) {
    *pOut << c.mTitle;
}

class ServeBadInput : public ::testing::TestWithParam<VBadCase> {};

TEST_P(ServeBadInput, IsRefusedWithAJsonErrorNamingTheParameter) {
    const VBadCase& c = GetParam();
    VServeFixture server("body-controller.json");
    const httplib::Result result = server.Client().Get(c.mTarget);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.mStatus) << result->body;
    // Errors come as JSON too, so a client can read them in the same way as other answers.
    const VJson body = JsonBody(result);
    ASSERT_TRUE(body.is_object());
    EXPECT_EQ(body["parameter"], c.mParameter);
    ASSERT_TRUE(body["error"].is_string());
    EXPECT_NE(body["error"].get<std::string>().find(c.mParameter), std::string::npos) << body["error"];
    // Nothing of it reached the layout tool.
    EXPECT_EQ(server.Explorer().RenderCount(), 0);
    // The server goes on answering.
    const httplib::Result good = server.Client().Get("/api/description");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->status, 200);
}

// Percent-encoded values reach the lookup decoded: %22%3Brm%20-rf%20x becomes ";rm -rf x, which
// must be treated as just another unknown service key. The repeated parameter arises because
// kImage already names a group. Targets that match no route report "path", although it is not a
// query parameter.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServeBadInput,
    ::testing::Values(VBadCase{"NoVariant", "/api/image?group=Session", 400, "variant"},
                      VBadCase{"NoGroup", "/api/image?variant=BodyCtrl", 400, "group"},
                      VBadCase{"UnknownVariant", "/api/image?variant=Nope&group=Session", 404, "variant"},
                      VBadCase{"UnknownGroup", "/api/at?variant=BodyCtrl&group=..%2F..&x=1&y=1", 404, "group"},
                      VBadCase{"UnknownLanguage", kImage + "&language=1049", 404, "language"},
                      VBadCase{"LanguageNotANumber", kImage + "&language=de", 400, "language"},
                      VBadCase{"DescriptionLanguage", "/api/description?language=7", 404, "language"},
                      VBadCase{"FlagNotABoolean", kImage + "&colors=yes", 400, "colors"},
                      VBadCase{"UnknownService", kImage + "&highlight=No.Such.Service", 404, "highlight"},
                      VBadCase{"ServiceKeyAsCommand", kImage + "&highlight=%22%3Brm%20-rf%20x", 404, "highlight"},
                      VBadCase{"UnknownParameter", kImage + "&output=%2Ftmp%2Fx.png", 400, "output"},
                      VBadCase{"RepeatedParameter", kImage + "&group=SecurityAccess", 400, "group"},
                      VBadCase{"NoY", kAt + "&x=3", 400, "y"}, VBadCase{"XNotANumber", kAt + "&x=3px&y=3", 400, "x"},
                      VBadCase{"XFraction", kAt + "&x=3.5&y=3", 400, "x"},
                      VBadCase{"YTooLarge", kAt + "&x=3&y=99999999999", 400, "y"},
                      VBadCase{"UnknownFormat", kImage + "&format=pdf", 400, "format"},
                      VBadCase{"LayoutWithAPixel", "/api/layout?variant=BodyCtrl&group=Session&x=1", 400, "x"},
                      VBadCase{"UnknownPath", "/api/render", 404, "path"},
                      VBadCase{"UnknownFile", "/etc/passwd", 404, "path"},
                      VBadCase{"DotDot", "/..%2Fexamples%2Fbody-controller.json", 404, "path"}),
    [](const auto& info) { return std::string(info.param.mTitle); });

TEST(ServeApi, EachAnswerNamesItsConfigurationTheSameWayHoweverItWasAsked) {
    VServeFixture server("body-controller.json");
    // Asks for the image, a hit and the layout of one configuration, checks that all three give it
    // the same name, and returns that name. If the image request got no response, the name stays
    // empty and the header is not touched.
    const auto named = [&](const std::string& target) {
        const httplib::Result image = server.Client().Get("/api/image?" + target);
        EXPECT_TRUE(image && image->status == 200) << target;
        const std::string header = image ? image->get_header_value("X-Lumivar-Configuration") : "";
        EXPECT_EQ(JsonBody(server.Client().Get("/api/at?" + target + "&x=1&y=1"))["configuration"], header) << target;
        EXPECT_EQ(JsonBody(server.Client().Get("/api/layout?" + target))["configuration"], header) << target;
        return header;
    };
    const std::string plain = named("variant=BodyCtrl&group=Session");
    // The same choices in another order, with the default values spelled out, must lead to the
    // same name.
    EXPECT_EQ(named("group=Session&variant=BodyCtrl&language=1033&qualified=0&colors=false&highlight="), plain);
    // Taken after the calls above so that the comparison below covers only the request with
    // language=0, which must be served from what has already been drawn.
    const int renderings = server.Explorer().RenderCount();
    EXPECT_EQ(named("variant=BodyCtrl&group=Session&language=0"), plain);
    EXPECT_EQ(server.Explorer().RenderCount(), renderings);
    std::set<std::string> names{plain};
    for (const std::string other :
         {"variant=BodyCtrl&group=SecurityAccess", "variant=BodyCtrl&group=Session&language=1031",
          "variant=BodyCtrl&group=Session&qualified=1", "variant=BodyCtrl&group=Session&colors=1",
          "variant=BodyCtrl&group=Session&highlight=SessionControl.ExtendedSession.Start"}) {
        // insert().second is false if the name is already in the set, so each option has to change
        // the name, and no two may give the same one.
        EXPECT_TRUE(names.insert(named(other)).second) << other;
    }
    // A refusal about a configuration names it too.
    VServeFixture failing("body-controller.json", 96, "/nonexistent/layout-tool");
    const VJson refused = JsonBody(failing.Client().Get(kImage));
    EXPECT_EQ(refused["configuration"], plain);
}

TEST(ServeApi, TheSvgIsTheSameDrawingAndDownloadsAsAFile) {
    VServeFixture server("engine-controller.json");
    const std::string target = "/api/image?variant=EngineHybrid&group=Security&colors=1";
    const httplib::Result png = server.Client().Get(target);
    const httplib::Result svg = server.Client().Get(target + "&format=svg&download=1");
    ASSERT_TRUE(png && svg);
    ASSERT_EQ(svg->status, 200) << svg->body;
    EXPECT_EQ(svg->get_header_value("Content-Type"), "image/svg+xml");
    EXPECT_EQ(svg->get_header_value("X-Lumivar-Configuration"), png->get_header_value("X-Lumivar-Configuration"));
    EXPECT_EQ(svg->get_header_value("Content-Disposition"), "attachment; filename=\"EngineHybrid-Security.svg\"");
    // Without download=1 the image is meant to be shown, and so the header that makes a browser
    // save it must be missing.
    EXPECT_FALSE(png->has_header("Content-Disposition"));
    // The SVG's size is the PNG's in pixels (the tool scales its drawing
    // into it).
    double width = 0;
    double height = 0;
    const std::size_t at = svg->body.find("<svg width=\"");
    ASSERT_NE(at, std::string::npos);
    // sscanf returns the number of values read, so 2 means that both were found: <svg
    // width="240pt" height="116pt" gives 240 and 116. Starting at the tag skips whatever comes
    // before it.
    ASSERT_EQ(std::sscanf(svg->body.c_str() + at, "<svg width=\"%lfpt\" height=\"%lfpt\"", &width, &height), 2);
    // The PNG has whole pixels, so a difference of up to one is accepted.
    EXPECT_NEAR(width, PngSize(png->body)->mWidth, 1.0);
    EXPECT_NEAR(height, PngSize(png->body)->mHeight, 1.0);
    for (const VJson& state : GroupStates(JsonBody(server.Client().Get("/api/description")), "Security")) {
        // Looks for the name between > and <, that is, as the complete text of an element and not
        // as part of a longer label.
        EXPECT_NE(svg->body.find(">" + state["name"].get<std::string>() + "<"), std::string::npos) << state;
    }
    const httplib::Result pngFile = server.Client().Get(target + "&download=1");
    ASSERT_TRUE(pngFile);
    EXPECT_EQ(pngFile->get_header_value("Content-Disposition"), "attachment; filename=\"EngineHybrid-Security.png\"");
    // The download option changes the header alone; the bytes are those of the image shown.
    EXPECT_EQ(pngFile->body, png->body);
}

TEST(ServeApi, TheLayoutGivesEachDrawnServiceTheColorOfItsEdges) {
    VServeFixture server("engine-controller.json");
    const std::string base = "/api/layout?variant=EngineHybrid&group=Security";
    struct VCase {
        std::string mOptions;
        std::string mHighlight;
    };
    // Covers colours and highlight in all four combinations, because a highlight has to win over
    // the colours.
    for (const VCase& c : {VCase{"", ""}, VCase{"&colors=1", ""},
                           VCase{"&colors=1&highlight=SecurityAccess.Level3.SendKey", "SecurityAccess.Level3.SendKey"},
                           VCase{"&highlight=SecurityAccess.Level3.SendKey", "SecurityAccess.Level3.SendKey"}}) {
        SCOPED_TRACE(c.mOptions);
        const VJson layout = JsonBody(server.Client().Get(base + c.mOptions));
        ASSERT_TRUE(layout["services"].is_array()) << layout.dump();
        ASSERT_FALSE(layout["services"].empty());
        // Each service's colour is the one its edges carry in the DOT text.
        const std::string dot = server.LastDot();
        const bool colors = c.mOptions.find("colors=1") != std::string::npos;
        std::set<std::string> serviceColors;
        for (const VJson& service : layout["services"]) {
            ASSERT_TRUE(service["color"].is_string()) << service;
            ASSERT_TRUE(service["rgb"].is_string()) << service;
            // regex_match tests the whole string: a # and exactly six lower-case hexadecimal
            // digits.
            EXPECT_TRUE(std::regex_match(service["rgb"].get<std::string>(), std::regex("#[0-9a-f]{6}"))) << service;
            const std::string color = service["color"];
            // With a highlight the other services are gray whether or not colours are on, so this
            // comes before the check for colours.
            if (!c.mHighlight.empty() && service["key"] != c.mHighlight) {
                EXPECT_EQ(color, "gray") << service;
                continue;
            }
            // Without colours, what remains here is black, the highlighted service included.
            if (!colors) {
                EXPECT_EQ(color, "black") << service;
                continue;
            }
            // The blank after the colour makes the match end with the name; otherwise a search for
            // blue would also be satisfied by blue4.
            EXPECT_NE(dot.find("fontcolor = " + color + " "), std::string::npos) << service;
            serviceColors.insert(color);
        }
        if (colors && c.mHighlight.empty()) {
            // The set drops equal colours, so the sizes agree only if no two services share one.
            EXPECT_EQ(serviceColors.size(), layout["services"].size()) << "every service its own colour";
        }
    }
}

TEST(ServeApi, TheDescriptionCarriesTheLoadersWarnings) {
    VServeFixture odx(std::string(LUMIVAR_SOURCE_DIR) + "/tests/model/odx/door.odx-d");
    const VJson warnings = JsonBody(odx.Client().Get("/api/description"))["warnings"];
    // Without this the loop would check nothing when the list is empty, and the test would pass.
    ASSERT_FALSE(warnings.empty());
    for (const VJson& warning : warnings) {
        EXPECT_NE(warning.get<std::string>().find(": warning: "), std::string::npos) << warning;
        EXPECT_NE(warning.get<std::string>().find("is passed over"), std::string::npos) << warning;
    }
    VServeFixture json("body-controller.json");
    // A description without warnings gives an empty array, not null, so a client can go through
    // the list without a special case.
    EXPECT_EQ(JsonBody(json.Client().Get("/api/description"))["warnings"], VJson::array());
}

// An ODX description: the languages with their tags, each variant with the
// groups it sees, a group it does not see refused, and a state's answer
// with the alternative transitions leaving and entering it.
TEST(ServeApi, VariantsNameTheirGroupsAndStatesTheirAlternatives) {
    VServeFixture door(std::string(LUMIVAR_SOURCE_DIR) + "/tests/model/odx/door.odx-d");
    const VJson description = JsonBody(door.Client().Get("/api/description"));
    EXPECT_EQ(description["languages"][0]["tag"], "de-DE");
    ASSERT_EQ(description["variants"].size(), 2u);
    EXPECT_EQ(description["variants"][1]["stateGroups"], VJson::parse(R"(["SecurityAccess", "DoorFront.Session"])"));
    const httplib::Result other = door.Client().Get("/api/layout?variant=DoorFront&group=Session");
    ASSERT_TRUE(other);
    // The group is answered like an unknown one, with 404 and its parameter named.
    EXPECT_EQ(other->status, 404);
    EXPECT_EQ(JsonBody(other)["parameter"], "group");

    const std::string chart = "?variant=DoorBase&group=SecurityAccess";
    const VJson layout = JsonBody(door.Client().Get("/api/layout" + chart));
    std::map<std::string, VJson> answers;
    // Asks at the centre of each box and stores the answer under the state's id, so the checks
    // below do not depend on positions.
    for (const VJson& node : layout["nodes"]) {
        const int x = static_cast<int>(node["x"].get<double>() + node["width"].get<double>() / 2);
        const int y = static_cast<int>(node["y"].get<double>() + node["height"].get<double>() / 2);
        answers[node["state"]] =
            JsonBody(door.Client().Get("/api/at" + chart + "&x=" + std::to_string(x) + "&y=" + std::to_string(y)));
    }
    const std::string key = "Security.SendKey.RQ_SendKey";
    // The raw string is closed and reopened around the key. One service appears twice for this
    // state: first with its regular target, which has no further members, then with the
    // alternative one, which is flagged and carries its reason.
    EXPECT_EQ(answers["SeedSent"]["leaving"], VJson::parse(R"([{"service": ")" + key + R"(", "to": "Unlocked"},
                               {"service": ")" + key + R"(", "to": "Locked", "alternative": true,
                                "reason": "KeyValid = 0"}])"));
    // Seen from the target, the same alternative names the state it comes from; only the last
    // entry is compared, because other moves may enter this state before it.
    EXPECT_EQ(answers["Locked"]["entering"].back(),
              VJson::parse(R"({"service": ")" + key + R"(", "from": "SeedSent", "alternative": true,
                               "reason": "KeyValid = 0"})"));
}

TEST(ServeApi, OtherHostNamesAreRefused) {
    VServeFixture server("body-controller.json");
    // The connection goes to the same local server and port as usual; only the Host header
    // differs, so the refusal depends on that header alone.
    const httplib::Result foreign =
        server.Client().Get("/api/description", {{"Host", "attacker.example:" + std::to_string(server.Port())}});
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);
    EXPECT_EQ(JsonBody(foreign)["parameter"], "Host");
    // Both usual names of the local machine have to work, each with the port, as a browser sends
    // them.
    for (const std::string host : {"localhost", "127.0.0.1"}) {
        const httplib::Result local =
            server.Client().Get("/api/description", {{"Host", host + ":" + std::to_string(server.Port())}});
        ASSERT_TRUE(local);
        EXPECT_EQ(local->status, 200) << host;
    }
}

TEST(ServeApi, PageFilesAreServed) {
    VServeFixture server("body-controller.json");
    // Each file is checked by its exact content type and by a fragment of its content, so that one
    // file served in place of another is noticed.
    for (const auto& [path, type, part] : {std::tuple{"/", "text/html; charset=utf-8", "<select id=\"group\">"},
                                           std::tuple{"/page.js", "text/javascript; charset=utf-8", "api/at?"},
                                           std::tuple{"/page.css", "text/css; charset=utf-8", "#chart"}}) {
        const httplib::Result result = server.Client().Get(path);
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 200) << path;
        EXPECT_EQ(result->get_header_value("Content-Type"), type) << path;
        EXPECT_NE(result->body.find(part), std::string::npos) << path;
    }
}

TEST(ServeApi, AFailingLayoutToolGivesAServerErrorAndTheServerGoesOn) {
    VServeFixture server("body-controller.json", 96, "/nonexistent/layout-tool");
    // Asked twice, because a failure that was wrongly kept would show only in the second answer
    // and in the count below.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const httplib::Result result = server.Client().Get(kImage);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 500);
        const VJson body = JsonBody(result);
        EXPECT_EQ(body["error"], "the layout tool wrote no image");
        // Null, since no parameter of the request is to blame.
        EXPECT_TRUE(body["parameter"].is_null());
    }
    // A failed rendering is not kept: each request tries again.
    EXPECT_EQ(server.Explorer().RenderCount(), 2);
}

}  // namespace
