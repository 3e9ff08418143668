/*
 * Walks a parsed SARIF log from the outside in: the version, the single run, its rule table, then
 * the results, each tied back to its rule by index.
 */
#include "tests/cli/SarifLog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using VJson = nlohmann::json;

// An ASSERT that fails leaves only this function, and the calling test goes on; each guards later
// accesses that rely on it.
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
        // insert().second is false for an id already in the set, so two rules with the same id
        // fail.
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
        // The index is checked before it is used: with 3 rules, 2 is the largest allowed.
        ASSERT_LT(result["ruleIndex"].get<std::size_t>(), rules.size());
        EXPECT_EQ(rules[result["ruleIndex"].get<std::size_t>()]["id"], result["ruleId"]);
        ASSERT_TRUE(result["locations"].is_array());
        for (const VJson& location : result["locations"]) {
            const VJson& physical = location["physicalLocation"];
            ASSERT_TRUE(physical["artifactLocation"]["uri"].is_string());
            // A URI cannot hold a blank; it has to be written as %20.
            EXPECT_EQ(physical["artifactLocation"]["uri"].get<std::string>().find(' '), std::string::npos);
            if (physical.contains("region")) {
                EXPECT_GE(physical["region"]["startLine"].get<long>(), 1);
            }
        }
    }
}
