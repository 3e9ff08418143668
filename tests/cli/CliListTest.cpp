// lumivar list: everything the file holds shows, as UTF-8.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/cli/CliFixture.h"
#include "tests/support/Files.h"

namespace {

using nlohmann::json;

// Joins the three ids with dots, the form in which the listing names a service: class Ctrl,
// instance Ext and service Start give "Ctrl.Ext.Start". A missing id makes at() throw, which fails
// the test.
std::string Key(const json& diagClass, const json& instance, const json& service) {
    return diagClass.at("id").get<std::string>() + "." + instance.at("id").get<std::string>() + "." +
           service.at("id").get<std::string>();
}

// The line of the output that names the service by its key.
std::string ServiceLine(const std::vector<std::string>& lines, std::size_t& from, const std::string& key) {
    // The search starts at `from` and moves it just past the hit, so successive calls find
    // services in file order and a line printed too early is not found. The space after the key
    // keeps "Ctrl.Ext.Start" from matching a longer id such as "Ctrl.Ext.Start2".
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (lines[i].find("service " + key + " ") != std::string::npos) {
            from = i + 1;
            return lines[i];
        }
    }
    // Nothing found: `from` keeps its value, and the empty string is what the caller asserts
    // against.
    return "";
}

class VListExampleTest : public VCliTest, public ::testing::WithParamInterface<const char*> {};

// Read from the example itself: every language, state group, state and
// protocol service id and every name text appears; each variant lists each of
// its services by key, in file order, with the activation of its instance
// and every transition of it.
TEST_P(VListExampleTest, ShowsWhatTheFileHolds) {
    const std::string file = Example(GetParam());
    const json doc = json::parse(NTestEnvironment::ReadFile(file));
    const VCliResult result = Run({"list", file});
    ASSERT_EQ(result.mStatus, 0) << result.mErr;
    const std::string& out = result.mOut;
    const std::vector<std::string> lines = Lines(out);

    // A name may be absent, a plain string, or an object that maps language ids to texts. An
    // absent one is skipped, and for an object the text in each language must appear in quotes.
    auto expectNames = [&](const json& element) {
        if (!element.contains("name")) {
            return;
        }
        if (element.at("name").is_string()) {
            EXPECT_NE(out.find("\"" + element.at("name").get<std::string>() + "\""), std::string::npos);
            return;
        }
        for (const auto& [language, text] : element.at("name").items()) {
            EXPECT_NE(out.find("\"" + text.get<std::string>() + "\""), std::string::npos) << language;
        }
    };

    for (const json& language : doc.at("languages")) {
        EXPECT_NE(out.find(std::to_string(language.at("id").get<unsigned int>()) + " \"" +
                           language.at("name").get<std::string>() + "\""),
                  std::string::npos);
    }
    for (const json& group : doc.at("stateGroups")) {
        // Groups are indented by two spaces and their states by four. The space behind the id ends
        // it, so an id that merely begins with the same letters does not match.
        EXPECT_NE(out.find("  " + group.at("id").get<std::string>() + " "), std::string::npos);
        expectNames(group);
        for (const json& state : group.at("states")) {
            EXPECT_NE(out.find("    " + state.at("id").get<std::string>() + " "), std::string::npos);
            expectNames(state);
        }
    }
    for (const json& protocolService : doc.at("protocolServices")) {
        EXPECT_NE(out.find("  " + protocolService.at("id").get<std::string>() + " request "), std::string::npos);
    }
    for (const json& variant : doc.at("variants")) {
        const std::string header = "Variant " + variant.at("id").get<std::string>() + " ";
        // rfind with position 0 can match only at the start of the line, so this is a prefix test,
        // and an indented line that mentions the variant does not count.
        auto at =
            std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(header, 0) == 0; });
        ASSERT_NE(at, lines.end()) << header;
        // Set once per variant and then carried through its classes, instances and services, which
        // is what makes the order of the service lines part of the check.
        std::size_t from = static_cast<std::size_t>(at - lines.begin());
        for (const json& diagClass : variant.at("classes")) {
            for (const json& instance : diagClass.at("instances")) {
                // An instance without the member counts as activated.
                const bool activated = instance.value("activated", true);
                for (const json& service : instance.at("services")) {
                    const std::string key = Key(diagClass, instance, service);
                    const std::string line = ServiceLine(lines, from, key);
                    ASSERT_FALSE(line.empty()) << key << " missing or out of order";
                    // The comma matters: ", activated" does not occur within ", not activated", so
                    // the two texts cannot be mistaken for each other.
                    EXPECT_NE(line.find(activated ? ", activated" : ", not activated"), std::string::npos) << line;
                    // The transition lines follow the service line.
                    std::string details;
                    // ServiceLine left `from` on the line after the service. Detail lines are
                    // indented by six spaces, so the next service line with its four, an instance
                    // line with two or an empty line ends the loop.
                    for (std::size_t i = from; i < lines.size() && lines[i].rfind("      ", 0) == 0; ++i) {
                        details += lines[i] + "\n";
                    }
                    // A service without the member gets an empty object, so the loop below does
                    // nothing and the check for "no transitions" applies.
                    const json transitions = service.value("transitions", json::object());
                    for (const auto& [group, pairs] : transitions.items()) {
                        std::string expected = "transitions in " + group + ":";
                        const char* pSeparator = " ";
                        // Builds the full line from the pairs: [["Default", "Extended"],
                        // ["Extended", "Extended"]] under Session becomes "transitions in Session:
                        // Default -> Extended, Extended -> Extended".
                        for (const json& pair : pairs) {
                            expected +=
                                pSeparator + pair.at(0).get<std::string>() + " -> " + pair.at(1).get<std::string>();
                            pSeparator = ", ";
                        }
                        // The line end is part of the search, so a line that goes on with a
                        // further transition fails too.
                        EXPECT_NE(details.find(expected + "\n"), std::string::npos) << key << "\n" << details;
                    }
                    if (transitions.empty()) {
                        EXPECT_NE(details.find("no transitions"), std::string::npos) << key;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, VListExampleTest,
                         ::testing::Values("body-controller.json", "engine-controller.json", "seat-module-greek.json"),
                         [](const auto& info) {
                             std::string name = info.param;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "body-controller.json" becomes "body_controller_json".
                             // The cast is needed because isalnum is undefined for negative
                             // values, which a signed char can hold.
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// The exact text for a small file: names in the default language with the
// other language's text beside them, the variant's state groups, request
// bytes with the static value, alternative transitions with and without a
// reason, preconditions, a service without transitions, an inactive instance.
TEST_F(VCliTest, ListTextOfASmallFile) {
    // The default language, 1031, is deliberately not the first in the list. State Extended has a
    // plain string as its name, while Default has a text per language, so both forms reach the
    // output.
    const std::string file = WriteWorkFile("doc.json", R"({
      "languages": [{"id": 1033, "name": "English"}, {"id": 1031, "name": "Deutsch"}],
      "defaultLanguage": 1031,
      "stateGroups": [{"id": "Session", "name": {"1033": "Session", "1031": "Sitzung"}, "states": [
        {"id": "Default", "name": {"1033": "Default", "1031": "Standard"}},
        {"id": "Extended", "name": "Erweitert"}]}],
      "protocolServices": [{"id": "DSC", "request": "10"}, {"id": "TP", "request": "3E 00"}],
      "variants": [{"id": "Ecu", "name": "Türsteuergerät", "stateGroups": ["Session"],
        "classes": [{"id": "Ctrl", "name": "Steuerung", "instances": [
        {"id": "Ext", "name": "Erweitert", "staticValue": 3, "services": [
          {"id": "Start", "name": "Start", "protocolService": "DSC",
           "transitions": {"Session": [["Default", "Extended"], ["Extended", "Extended"]]},
           "alternativeTransitions": {"Session": [["Extended", "Default", "timeout"], ["Default", "Default"]]},
           "preconditions": {"Session": ["Default", "Extended"]}}]},
        {"id": "Alive", "name": "Wach", "activated": false, "services": [
          {"id": "Send", "name": "Senden", "protocolService": "TP"}]}]}]}]
    })");
    const VCliResult result = Run({"list", file});
    ASSERT_EQ(result.mStatus, 0) << result.mErr;
    // The request of Start is 10 03: the protocol service's byte 10 followed by the instance's
    // static value 3. Send has no static value and shows 3E 00 unchanged. Extended prints no
    // bracket, having no text for another language. RunCopy has already turned line ends into
    // "\n", so the text can be compared whole.
    EXPECT_EQ(result.mOut,
              "Languages:\n"
              "  1033 \"English\"\n"
              "  1031 \"Deutsch\" (default)\n"
              "\n"
              "State groups:\n"
              "  Session \"Sitzung\" [1033 \"Session\"]\n"
              "    Default \"Standard\" [1033 \"Default\"]\n"
              "    Extended \"Erweitert\"\n"
              "\n"
              "Protocol services:\n"
              "  DSC request 10\n"
              "  TP request 3E 00\n"
              "\n"
              "Variant Ecu \"Türsteuergerät\"\n"
              "  state groups: Session\n"
              "  instance Ctrl.Ext \"Erweitert\", activated, static value 3\n"
              "    service Ctrl.Ext.Start \"Start\", activated, request 10 03\n"
              "      transitions in Session: Default -> Extended, Extended -> Extended\n"
              "      alternatively in Session: Extended -> Default (timeout), Default -> Default\n"
              "      runs only in Session: Default, Extended\n"
              "  instance Ctrl.Alive \"Wach\", not activated\n"
              "    service Ctrl.Alive.Send \"Senden\", not activated, request 3E 00\n"
              "      no transitions\n");
    // A document with nothing to warn about leaves standard error empty.
    EXPECT_EQ(result.mErr, "");
}

// Control characters in names and ids are written as \xHH, so that a name
// cannot break a line of the output or reach the terminal as a control.
TEST_F(VCliTest, ControlCharactersInNamesAreEscaped) {
    // In the raw string the escapes reach the file as written, and the JSON parser turns them into
    // control characters. They cover tab, line feed, bell, escape, delete and U+0085, in an id as
    // well as in names.
    const std::string file = WriteWorkFile("doc.json", R"({
      "stateGroups": [{"id": "G\t1", "name": "line\nbreak", "states": [
        {"id": "A", "name": "bell\u0007 esc\u001b[31m del\u007f c1\u0085 end"}]}]
    })");
    const VCliResult result = Run({"list", file});
    ASSERT_EQ(result.mStatus, 0) << result.mErr;
    // In "G\x091" the escape is \x09 and the final 1 belongs to the id. The escape has exactly two
    // hex digits, so what follows is not taken into it.
    EXPECT_NE(result.mOut.find("  G\\x091 \"line\\x0Abreak\"\n"), std::string::npos) << result.mOut;
    // U+0085 takes two bytes in UTF-8, C2 85, yet is expected as the single escape \x85: the
    // character's number is written, not its bytes.
    EXPECT_NE(result.mOut.find("    A \"bell\\x07 esc\\x1B[31m del\\x7F c1\\x85 end\"\n"), std::string::npos)
        << result.mOut;
    for (const char c : result.mOut) {
        // Without the cast, bytes of 0x80 and above could be negative where char is signed and
        // would wrongly fail the comparison. A tab or carriage return fails here, as the line feed
        // is the one control allowed.
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte >= 0x20 || c == '\n') << static_cast<int>(byte);
    }
}

// States that share a name in a language are listed under their group, and
// the loader's warning says the same on standard error.
TEST_F(VCliTest, StatesThatShareANameAreNamed) {
    // Locked and Blocked share "Gesperrt" in 1031 but differ in 1033, and Open stands between
    // them, so the two need not be neighbours to be reported.
    const std::string file = WriteWorkFile("doc.json", R"({
      "languages": [{"id": 1033, "name": "English"}, {"id": 1031, "name": "Deutsch"}],
      "stateGroups": [{"id": "Security", "states": [
        {"id": "Locked", "name": {"1033": "Locked", "1031": "Gesperrt"}},
        {"id": "Open", "name": {"1033": "Open", "1031": "Offen"}},
        {"id": "Blocked", "name": {"1033": "Blocked", "1031": "Gesperrt"}}]}]
    })");
    const VCliResult result = Run({"list", file});
    ASSERT_EQ(result.mStatus, 0) << result.mErr;
    // The expected text runs on to the next heading, so the notice must be the last thing under
    // the group and no notice for language 1033 may follow. That heading appears although the
    // document has no protocol services.
    EXPECT_NE(result.mOut.find("    Blocked \"Blocked\" [1031 \"Gesperrt\"]\n"
                               "      states Locked, Blocked share the name \"Gesperrt\" in language 1031\n"
                               "\nProtocol services:"),
              std::string::npos)
        << result.mOut;
    // Compared whole, so exactly one warning is expected, led by the file's path. It stays a
    // warning: the status above is still 0 and the listing is complete.
    EXPECT_EQ(result.mErr, file +
                               ": warning: state group 'Security': states 'Locked', 'Blocked' share the name "
                               "\"Gesperrt\" in language 1031\n");
}

}  // namespace
