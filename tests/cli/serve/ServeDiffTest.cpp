// /api/diff of lumivar serve NEW --compare OLD: for the chart shown, the
// changes that concern it and what to mark, worked out from the engine
// controller and its next release (a state added to Communication, one
// transition of EngineDiesel retargeted there, a precondition widened in
// Security, a request changed).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/EcuDocLoader.h"
#include "tests/cli/serve/ServeFixture.h"
#include "tools/cli/server/DiffApi.h"
#include "tools/cli/server/RequestError.h"

namespace {

using ::testing::ElementsAre;
using VJson = nlohmann::json;

// Fails the test with the loader's message when there is no document. EXPECT is used because
// ASSERT cannot stand in a function that returns a value.
std::unique_ptr<Kelmar::VEcuDoc> LoadExample(const std::string& name) {
    Kelmar::VLoadResult result = Kelmar::LoadEcuDocFile(VServeFixture::ExamplePath(name));
    EXPECT_NE(result.doc, nullptr) << result.error;
    // The move must be written out: a member of a local variable is not moved from by itself in a
    // return, and a unique_ptr cannot be copied.
    return std::move(result.doc);
}

class ServeDiff : public ::testing::Test {
protected:
    // mpNew is declared before mApi and so is loaded first; mApi is given *mpNew. On destruction
    // mApi goes first, while the new document still exists. Swapping the two members would break
    // both. The old document is handed over as a unique_ptr.
    ServeDiff()
        : mpNew(LoadExample("engine-controller-next.json")),
          mApi(LoadExample("engine-controller.json"), *mpNew, "old.json", "new.json") {}

    // An exception from Answer() passes through.
    VJson Ask(const VQueryParams& params) const { return VJson::parse(mApi.Answer(params)); }

    std::unique_ptr<Kelmar::VEcuDoc> mpNew;
    VDiffApi mApi;
};

// Keeps the order of the answer, which the ElementsAre checks depend on.
std::vector<std::string> Kinds(const VJson& answer) {
    std::vector<std::string> kinds;
    for (const VJson& change : answer["changes"]) {
        kinds.push_back(change["kind"]);
    }
    return kinds;
}

TEST_F(ServeDiff, TheChartsChangesAndWhatNewAddedToItsDrawing) {
    const VJson answer = Ask({{"variant", "EngineDiesel"}, {"group", "Communication"}});
    EXPECT_EQ(answer["comparing"], true);
    // The summary says 11 while this chart lists five changes: it is not limited to the chart
    // asked for.
    EXPECT_EQ(answer["summary"], "11 changes, 11 of them behavioural");
    EXPECT_THAT(Kinds(answer), ElementsAre("state-added", "request-changed", "transition-retargeted",
                                           "matrix-cell-changed", "finding-new"));
    EXPECT_EQ(answer["added"]["states"], VJson::array({"Silent"}));
    // A retargeted transition appears as a pair: the edge to its new target here and the one to
    // its old target under "removed", with the same start and label.
    EXPECT_EQ(answer["added"]["edges"],
              VJson::parse(R"([{"from": "Receive only", "to": "Receive and transmit", "label": "28 03"}])"));
    EXPECT_EQ(answer["removed"]["states"], VJson::array());
    EXPECT_EQ(answer["removed"]["edges"],
              VJson::parse(R"([{"from": "Receive only", "to": "No communication", "label": "28 03"}])"));
}

TEST_F(ServeDiff, NamesFollowTheLanguageAndAnUnchangedDrawingHasNoMarks) {
    const VJson german = Ask({{"variant", "EngineDiesel"}, {"group", "Communication"}, {"language", "1031"}});
    EXPECT_EQ(german["added"]["edges"][0]["from"], "Nur Empfangen");
    // 1031 gives the German names; this is the state called "Silent" above.
    EXPECT_EQ(german["added"]["states"], VJson::array({"Still"}));
    // Security changed only in a precondition: nothing drawn differently.
    const VJson security = Ask({{"variant", "EngineDiesel"}, {"group", "Security"}});
    EXPECT_THAT(Kinds(security), ElementsAre("request-changed", "precondition-widened", "matrix-cell-changed"));
    EXPECT_EQ(security["added"]["edges"], VJson::array());
    EXPECT_EQ(security["added"]["states"], VJson::array());
}

TEST_F(ServeDiff, UnknownIdsAndParametersAreRefused) {
    struct VCase {
        VQueryParams mParams;
        int mStatus;
        std::string mParameter;
    };
    // An id that does not exist gives 404; a missing parameter or an unknown one gives 400. The
    // third field is the parameter that the error must name.
    const VCase cases[] = {
        {{{"variant", "Nope"}, {"group", "Session"}}, NHttpStatus::NotFound, "variant"},
        {{{"variant", "EngineDiesel"}, {"group", "Nope"}}, NHttpStatus::NotFound, "group"},
        {{{"variant", "EngineDiesel"}}, NHttpStatus::BadRequest, "group"},
        {{{"variant", "EngineDiesel"}, {"group", "Session"}, {"colour", "1"}}, NHttpStatus::BadRequest, "colour"},
    };
    for (const VCase& row : cases) {
        SCOPED_TRACE(row.mParameter);
        try {
            mApi.Answer(row.mParams);
            // Reached when Answer() did not throw; without it an accepted request would pass
            // unnoticed.
            ADD_FAILURE() << "answered";
        } catch (const VRequestError& error) {
            EXPECT_EQ(error.Status(), row.mStatus);
            EXPECT_EQ(error.Parameter(), row.mParameter);
        }
    }
}

}  // namespace
