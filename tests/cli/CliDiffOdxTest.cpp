// lumivar diff: a description, ODX, PDX or JSON, compares equal to its own
// JSON export, either way round.
#include <gtest/gtest.h>

#include "tests/cli/CliFixture.h"

namespace {

using VDiffTest = VCliTest;

TEST_F(VDiffTest, ADescriptionEqualsItsOwnExport) {
    for (const char* pExample : {"climate-control.odx-d", "seat-heater.pdx", "engine-controller.json"}) {
        SCOPED_TRACE(pExample);
        const VCliResult exported = Run({"list", "--json", Example(pExample)});
        ASSERT_EQ(exported.mStatus, 0) << exported.mErr;
        const std::string copy = WriteWorkFile("export.json", exported.mOut);
        for (const auto& [oldFile, newFile] :
             {std::pair{Example(pExample), copy}, std::pair{copy, Example(pExample)}}) {
            const VCliResult result = Run({"diff", oldFile, newFile, "--fail-on-diff"});
            EXPECT_EQ(result.mStatus, 0) << result.mOut;
            EXPECT_EQ(result.mOut, "no changes\n");
        }
    }
}

}  // namespace
