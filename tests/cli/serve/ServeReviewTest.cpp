// /api/check, /api/matrix and /api/path of lumivar serve, on the engine
// controller: the chart's findings as lumivar check gives them, the
// variant's matrix, the path the command prints, and the errors naming the
// parameter at fault.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/EcuDocLoader.h"
#include "tests/cli/serve/ServeFixture.h"
#include "tools/cli/server/RequestError.h"
#include "tools/cli/server/ReviewApi.h"

namespace {

using VJson = nlohmann::json;

// Source locations are switched on because the check test compares each finding's file and line. A
// failed load is reported with EXPECT_NE, since gtest's ASSERT macros need a function that returns
// void, so the null pointer is still returned to the caller.
std::unique_ptr<Kelmar::VEcuDoc> LoadWithSources(const std::string& file) {
    Kelmar::VLoadOptions options;
    options.sourceLocations = true;
    Kelmar::VLoadResult result = Kelmar::LoadEcuDocFile(file, Kelmar::VLoadLimits(), options);
    EXPECT_NE(result.doc, nullptr) << result.error;
    return std::move(result.doc);
}

class ServeReview : public ::testing::Test {
protected:
    ServeReview()
        : mFile(VServeFixture::ExamplePath("engine-controller.json").string()), mApi(LoadWithSources(mFile), mFile) {}

    // Must stay declared before mApi: members are initialised in declaration order, and the
    // initialiser of mApi reads mFile twice.
    std::string mFile;
    VReviewApi mApi;
};

TEST_F(ServeReview, CheckGivesTheChartsFindingsWithTheirPlaces) {
    const VJson answer = VJson::parse(mApi.Check({{"variant", "EngineService"}, {"group", "Security"}}));
    EXPECT_EQ(answer["configuration"], "variant=EngineService&group=Security");
    EXPECT_EQ(answer["summary"], "2 errors, 4 warnings");
    // A multiset keeps repeats, so the comparison below checks how often each rule fires while
    // leaving the order of the findings free. Its two and four entries add up to the six findings
    // of the summary.
    std::multiset<std::string> rules;
    for (const VJson& finding : answer["findings"]) {
        rules.insert(finding["rule"].get<std::string>());
        EXPECT_EQ(finding["variant"], "EngineService");
        EXPECT_EQ(finding["location"]["file"], mFile);
        EXPECT_GT(finding["location"]["line"].get<int>(), 0);
    }
    EXPECT_EQ(rules, (std::multiset<std::string>{"unreachable-state", "unreachable-state", "service-never-runs",
                                                 "service-never-runs", "service-never-runs", "service-never-runs"}));
    const VJson clean = VJson::parse(mApi.Check({{"variant", "EngineDiesel"}, {"group", "Security"}}));
    EXPECT_EQ(clean["summary"], "no findings");
    EXPECT_TRUE(clean["findings"].empty());
}

TEST_F(ServeReview, MatrixIsTheVariantsWithRequestBytes) {
    const VJson answer = VJson::parse(mApi.Matrix({{"variant", "EngineDiesel"}}));
    // The request names no language, yet the configuration shows 1033: it records the default that
    // was applied.
    EXPECT_EQ(answer["configuration"], "variant=EngineDiesel&language=1033");
    const VJson& matrix = answer["matrix"];
    EXPECT_EQ(matrix["variant"]["id"], "EngineDiesel");
    EXPECT_EQ(matrix["stateGroups"].size(), 4u);
    // Without this flag a matrix lacking the service would pass, as the expectation inside the
    // loop would never run.
    bool found = false;
    for (const VJson& diagClass : matrix["classes"]) {
        for (const VJson& service : diagClass["services"]) {
            if (service["key"] == "SecurityAccess.Level3.SendKey") {
                found = true;
                // In UDS, 27 is SecurityAccess, and the even sub-function 04 sends the key for the
                // seed requested with 03.
                EXPECT_EQ(service["request"], "27 04");
            }
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(ServeReview, PathIsTheCommandsAnswer) {
    const VJson answer =
        VJson::parse(mApi.Path({{"variant", "EngineDiesel"}, {"to", "Session=Programming,Security=Level3"}}));
    // The target is written out anew, not echoed: "Session=Programming,Security=Level3" comes back
    // with a space after the comma, percent-encoded as %2C%20, and the omitted start appears as an
    // empty "from".
    EXPECT_EQ(answer["configuration"],
              "variant=EngineDiesel&to=Session%3DProgramming%2C%20Security%3DLevel3&from=&language=1033");
    EXPECT_TRUE(answer["path"]["found"].get<bool>());
    // ASSERT ends the test here on a shorter path, because indexing a const JSON array past its
    // end is undefined.
    ASSERT_EQ(answer["path"]["steps"].size(), 4u);
    EXPECT_EQ(answer["path"]["steps"][3]["service"], "SecurityAccess.Level3.SendKey");
    // A target that can't be reached is an ordinary answer with a reason, not a VRequestError.
    const VJson none = VJson::parse(mApi.Path({{"variant", "EngineService"}, {"to", "Security=Level3"}}));
    EXPECT_FALSE(none["path"]["found"].get<bool>());
    EXPECT_THAT(none["path"]["reason"].get<std::string>(), ::testing::HasSubstr("nearest reached"));
}

TEST_F(ServeReview, BadRequestsNameTheParameter) {
    struct VCase {
        int which;  // 0 check, 1 matrix, 2 path
        VQueryParams params;
        int status;
        std::string parameter;
    };
    // Each row has one bad parameter and the rest valid, so the name in the error is unambiguous.
    // Unknown variants, groups and languages give NotFound, while states that don't resolve give
    // BadRequest.
    const VCase cases[] = {
        {0, {{"variant", "Nope"}, {"group", "Security"}}, NHttpStatus::NotFound, "variant"},
        {0, {{"variant", "EngineDiesel"}, {"group", "Nope"}}, NHttpStatus::NotFound, "group"},
        {1, {{"variant", "EngineDiesel"}, {"language", "7"}}, NHttpStatus::NotFound, "language"},
        {2, {{"variant", "EngineDiesel"}, {"to", "Session=Nowhere"}}, NHttpStatus::BadRequest, "to"},
        {2,
         {{"variant", "EngineDiesel"}, {"to", "Session=Default"}, {"from", "Nope=X"}},
         NHttpStatus::BadRequest,
         "from"},
    };
    for (const VCase& row : cases) {
        SCOPED_TRACE(row.parameter);
        try {
            row.which == 0 ? mApi.Check(row.params) : row.which == 1 ? mApi.Matrix(row.params) : mApi.Path(row.params);
            // Reached only when the call returns normally; without it a request wrongly accepted
            // would pass unnoticed.
            ADD_FAILURE() << "answered";
        } catch (const VRequestError& error) {
            EXPECT_EQ(error.Status(), row.status);
            EXPECT_EQ(error.Parameter(), row.parameter);
        }
    }
}

}  // namespace
