// Which rules lumivar check applies and how severe their findings are: from
// a configuration file (lumivar-check.json beside the description, or one
// named on the command line) and from the command line, which wins.
//
// The file is a JSON object; every member is optional:
//   { "disable": ["group-without-transitions"],
//     "severity": { "trap-state": "error" },
//     "perVariant": false }
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/cli/review/CheckRules.h"

namespace NCheckConfig {

// The name of the file looked for beside a description.
inline constexpr const char* kFileName = "lumivar-check.json";

// The configuration a file gives; VUsageError naming the file and the member
// for a file that does not read as above or names a rule that does not exist.
VCheckConfig Read(const std::filesystem::path& file);

// Adds "ID" to the disabled rules, or applies "ID=error|warning|note";
// VUsageError for an unknown rule or severity, `option` naming the option.
void Disable(VCheckConfig& config, const std::string& rule, const std::string& option);
void SetSeverity(VCheckConfig& config, const std::string& assignment, const std::string& option);

}  // namespace NCheckConfig
