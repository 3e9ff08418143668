// lumivar path: the sequence it prints is replayed against the description
// itself, read here as plain JSON: each step's preconditions hold in the
// states before it, its transitions give the states it prints after it, and
// no shorter sequence exists where the test knows the shortest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/cli/CliFixture.h"

namespace {

using ::testing::HasSubstr;
using VJson = nlohmann::json;

// Reads the whole file and parses it without going through the tool. A file that can't be opened
// leaves the text empty, which isn't valid JSON, so parse throws instead of returning an empty
// description.
VJson ReadJson(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return VJson::parse(text.str());
}

// The variant's services by key (CLASS.INSTANCE.SERVICE) from the file.
std::map<std::string, VJson> Services(const VJson& description, const std::string& variant) {
    // Stays empty when no variant has the given id; Replay then fails at its first step, because
    // no service is found.
    std::map<std::string, VJson> services;
    for (const VJson& candidate : description["variants"]) {
        if (candidate["id"] != variant) {
            continue;
        }
        for (const VJson& diagClass : candidate["classes"]) {
            for (const VJson& instance : diagClass["instances"]) {
                // Taken by value on purpose: the next line adds a member, and the description
                // itself is const.
                for (VJson service : instance["services"]) {
                    // The flag belongs to the instance in the file and counts as true when absent.
                    // Copying it onto each service lets Replay check it without going back to the
                    // instance.
                    service["activated"] = instance.value("activated", true);
                    services[diagClass["id"].get<std::string>() + "." + instance["id"].get<std::string>() + "." +
                             service["id"].get<std::string>()] = service;
                }
            }
        }
    }
    return services;
}

// Replays the steps from `states` and checks every one as described above.
void Replay(const VJson& description, const std::string& variant, std::map<std::string, std::string> states,
            const VJson& steps) {
    // The states were passed by value, so the replay can change them from step to step while the
    // caller's start states stay as they were.
    const std::map<std::string, VJson> services = Services(description, variant);
    for (const VJson& step : steps) {
        SCOPED_TRACE(step.dump());
        const auto found = services.find(step["service"]);
        // A failed ASSERT leaves only this function; the calling test goes on with its next case.
        ASSERT_NE(found, services.end());
        const VJson& service = found->second;
        EXPECT_TRUE(service["activated"].get<bool>());
        // A service without preconditions gets an empty object and so may run in any state. Both
        // objects are kept in named variables because items() refers to its object, and a
        // temporary could be gone before the loop runs.
        const VJson preconditions = service.value("preconditions", VJson::object());
        const VJson transitions = service.value("transitions", VJson::object());
        for (const auto& [group, allowed] : preconditions.items()) {
            // Every group named in the preconditions must allow its current state. This is checked
            // before any transition is applied, since the service has to be allowed in the states
            // it starts from. A group missing from the states reads as an empty string.
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), states[group]), allowed.end())
                << "may not run in " << group << "=" << states[group];
        }
        for (const auto& [group, pairs] : transitions.items()) {
            for (const VJson& pair : pairs) {
                if (pair[0] == states[group]) {
                    states[group] = pair[1];
                    // At most one transition per group and step. Without the break, the pairs A to
                    // B and B to C would carry state A on to C in a single step, as the second
                    // pair would match the state just set.
                    break;
                }
            }
        }
        // The printed states are compared with the replayed ones but never copied into them, so
        // each step starts from what the description gives, not from what the tool claims.
        for (const auto& [group, state] : step["after"].items()) {
            EXPECT_EQ(states[group], state.get<std::string>()) << group;
        }
    }
}

class VPathTest : public VCliTest {};

TEST_F(VPathTest, SequencesHoldEveryPreconditionAndAreShortest) {
    struct VCase {
        std::vector<std::string> args;
        // Must name all groups, including those that --from leaves out. The third case passes only
        // Session and Security, and the replay still needs DtcSetting=On and Communication=RxTx.
        std::map<std::string, std::string> start;
        std::vector<std::string> services;  // the shortest sequence, as worked out from the file
    };
    const std::map<std::string, std::string> start = {{"Session", "Default"},
                                                      {"Security", "Locked"},
                                                      {"DtcSetting", "On"},
                                                      {"Communication", "RxTx"}};
    // The first case goes Default, Extended, Programming, then Seed3 and Level3: four steps. In
    // the last case the target already holds at the start, so the expected sequence is empty.
    const VCase cases[] = {
        // Programming only from Extended; level 3 only in Programming or
        // Safety, by its seed and its key.
        {{"--variant", "EngineDiesel", "--to", "Session=Programming,Security=Level3"},
         start,
         {"SessionCtrl.ExtendedSession.Start", "SessionCtrl.ProgrammingSession.Start",
          "SecurityAccess.Level3.RequestSeed", "SecurityAccess.Level3.SendKey"}},
        // Turning DTC setting off needs a non-default session.
        {{"--variant", "EngineHybrid", "--to", "DtcSetting=Off"},
         start,
         {"SessionCtrl.ExtendedSession.Start", "DtcSettingCtrl.Off.Control"}},
        // From Programming with level 3, back to Default drops the level.
        {{"--variant", "EngineDiesel", "--from", "Session=Programming,Security=Level3", "--to", "Session=Default"},
         {{"Session", "Programming"}, {"Security", "Level3"}, {"DtcSetting", "On"}, {"Communication", "RxTx"}},
         {"SessionCtrl.DefaultSession.Start"}},
        {{"--variant", "EngineDiesel", "--to", "Session=Default"}, start, {}},
    };
    const std::string file = Example("engine-controller.json");
    const VJson description = ReadJson(file);
    for (const VCase& row : cases) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        std::vector<std::string> args{"path", file, "--format", "json"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const VCliResult result = Run(args);
        ASSERT_EQ(result.mStatus, 0) << result.mErr;
        const VJson answer = VJson::parse(result.mOut);
        // Has to be true for the empty sequence as well: nothing to do is an answer, not a failure
        // to find one.
        EXPECT_TRUE(answer["found"].get<bool>());
        std::vector<std::string> services;
        for (const VJson& step : answer["steps"]) {
            services.push_back(step["service"]);
        }
        // Equality with the listed services fixes the length, the choice and the order. The replay
        // afterwards tests what this can't: that the steps may run and give the printed states.
        EXPECT_EQ(services, row.services);
        // args[1] is the variant's id, so every case must begin with --variant and its value.
        Replay(description, row.args[1], row.start, answer["steps"]);
    }
}

TEST_F(VPathTest, TextIsNumberedStepsWithKeyNameRequestAndStatesAfter) {
    const VCliResult result = Run({"path", Example("engine-controller.json"), "--variant", "EngineDiesel", "--to",
                                   "Session=Programming,Security=Level3"});
    EXPECT_EQ(result.mStatus, 0);
    const std::vector<std::string> lines = Lines(result.mOut);
    // One heading line and four steps.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0],
              "Variant EngineDiesel from Session=Default, Security=Locked, DtcSetting=On, Communication=RxTx to "
              "Session=Programming, Security=Level3: 4 steps");
    EXPECT_EQ(lines[3],
              "  3. SecurityAccess.Level3.RequestSeed \"Request seed level 3\" 27 03  -> Session=Programming, "
              "Security=Seed3, DtcSetting=On, Communication=RxTx");
}

TEST_F(VPathTest, NoSequenceExitsOneNamingTheNearestCombination) {
    // The service replacement unit has no level 3 services.
    const std::string file = Example("engine-controller.json");
    const VCliResult text =
        Run({"path", file, "--variant", "EngineService", "--to", "Session=Programming,Security=Level3"});
    // Status 1 means that the arguments were fine but no sequence exists; wrong arguments give 2,
    // as the last test checks.
    EXPECT_EQ(text.mStatus, 1);
    EXPECT_EQ(text.mOut, "");
    EXPECT_THAT(text.mErr, HasSubstr("no sequence of services of variant EngineService leads from Session=Default"));
    // Session=Programming meets the target and Security=Locked doesn't, hence 1 of 2 right. The
    // groups that the target doesn't name are printed but not counted.
    EXPECT_THAT(text.mErr, HasSubstr("nearest reached: Session=Programming, Security=Locked, DtcSetting=On, "
                                     "Communication=RxTx (1 of 2 right, 2 steps)"));
    const VCliResult json = Run({"path", file, "--variant", "EngineService", "--to",
                                 "Session=Programming,Security=Level3", "--format", "json"});
    EXPECT_EQ(json.mStatus, 1);
    // In JSON the answer goes to standard output even with status 1, whereas the text form leaves
    // standard output empty and explains on standard error.
    const VJson answer = VJson::parse(json.mOut);
    EXPECT_FALSE(answer["found"].get<bool>());
    EXPECT_EQ(answer["nearest"]["states"]["Session"], "Programming");
    EXPECT_EQ(answer["nearest"]["steps"].size(), 2u);
}

TEST_F(VPathTest, BadTargetsExitTwoNamingThem) {
    struct VCase {
        std::vector<std::string> args;
        std::string message;
    };
    // The rows hold only what follows the fixed file and variant, so the messages can name
    // EngineDiesel. "Security=" with nothing after the sign is refused as malformed, not as an
    // unknown state.
    const VCase cases[] = {
        {{"--to", "Session=Nowhere"}, "--to: no state 'Nowhere' in state group 'Session'"},
        {{"--to", "Nope=Default"},
         "--to: variant EngineDiesel has no state group 'Nope' (its groups: Session, Security, DtcSetting, "
         "Communication)"},
        {{"--to", "Session"}, "--to: expected GROUP=STATE, got 'Session'"},
        {{"--to", "Session=Default,Session=Extended"}, "--to: state group 'Session' named twice"},
        {{"--to", "Session=Default", "--from", "Security="}, "--from: expected GROUP=STATE, got 'Security='"},
        {{"--to", "Session=Default", "--format", "xml"}, "--format: expected text or json"},
    };
    for (const VCase& row : cases) {
        SCOPED_TRACE(row.message);
        std::vector<std::string> args{"path", Example("engine-controller.json"), "--variant", "EngineDiesel"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const VCliResult result = Run(args);
        // EXPECT rather than ASSERT here, so one wrong message doesn't hide the results of the
        // cases after it.
        EXPECT_EQ(result.mStatus, 2);
        EXPECT_THAT(result.mErr, HasSubstr(row.message));
    }
}

}  // namespace
