// What SARIF 2.1.0 requires of a log and of the parts lumivar writes, for the
// tests of every command that writes one.
#pragma once

#include <nlohmann/json.hpp>

// The version, runs with a tool driver's name, results with a message text, a
// level the format knows, a rule index that names the rule, and locations
// whose region lines count from 1; `results` of them.
void ExpectSarif(const nlohmann::json& log, std::size_t results);
