/*
 * Turns a JSON file or single command line options into the set of disabled rules and the map of
 * severities that the rule checks consult. Each input is checked as it is taken in, and the first
 * mistake throws a VUsageError that says where it stands. Disable and SetSeverity change a
 * configuration in place, so options win over the file only when they are applied after Read.
 */
#include "tools/cli/review/CheckConfig.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "model/TextPlace.h"
#include "tools/cli/common/UsageError.h"

namespace NCheckConfig {
namespace {

void RequireRule(const std::string& rule, const std::string& where) {
    // The message lists the known ids, so a mistyped one can be corrected without looking them up.
    if (NCheckRules::FindRule(rule) == nullptr) {
        std::string known;
        for (const VRuleInfo& info : NCheckRules::Rules()) {
            known += (known.empty() ? "" : ", ") + std::string(info.pId);
        }
        throw VUsageError(where + ": no rule '" + rule + "' (rules: " + known + ")");
    }
}

VSeverity RequireSeverity(const std::string& text, const std::string& where) {
    const std::optional<VSeverity> severity = NCheckRules::ParseSeverity(text);
    if (!severity) {
        throw VUsageError(where + ": expected error, warning or note, got '" + text + "'");
    }
    return *severity;
}

}  // namespace

VCheckConfig Read(const std::filesystem::path& file) {
    const std::u8string name8 = file.u8string();
    const std::string name(name8.begin(), name8.end());
    // Binary mode keeps the bytes as they are, which the line and column of a syntax error are
    // counted from.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw VUsageError(name + ": cannot read");
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(content);
    } catch (const nlohmann::json::parse_error& error) {
        // The parser names the offending byte from 1; at the end of the text
        // that is one past the last byte.
        const Kelmar::VTextPlace place = Kelmar::VTextPlace::Of(content, error.byte == 0 ? 0 : error.byte - 1);
        throw VUsageError(name + ":" + std::to_string(place.Line()) + ":" + std::to_string(place.Column()) +
                          ": malformed JSON");
    }
    if (!json.is_object()) {
        throw VUsageError(name + ": not a JSON object");
    }
    VCheckConfig config;
    // nlohmann::json keeps members sorted by name, so with several mistakes the one reported
    // follows that order, not the file's.
    for (const auto& [key, value] : json.items()) {
        const std::string where = name + ": /" + key;
        if (key == "disable") {
            if (!value.is_array()) {
                throw VUsageError(where + ": must be an array of rule ids");
            }
            for (const auto& rule : value) {
                if (!rule.is_string()) {
                    throw VUsageError(where + ": must be an array of rule ids");
                }
                Disable(config, rule.get<std::string>(), where);
            }
        } else if (key == "severity") {
            if (!value.is_object()) {
                throw VUsageError(where + ": must be an object of rule ids and severities");
            }
            for (const auto& [rule, severity] : value.items()) {
                // Checked before the value, so an unknown rule is reported even if its severity is
                // wrong too.
                RequireRule(rule, where);
                if (!severity.is_string()) {
                    throw VUsageError(where + "/" + rule + ": expected error, warning or note");
                }
                config.mSeverities[rule] = RequireSeverity(severity.get<std::string>(), where + "/" + rule);
            }
        } else if (key == "perVariant") {
            if (!value.is_boolean()) {
                throw VUsageError(where + ": must be true or false");
            }
            config.mPerVariant = value.get<bool>();
        } else {
            // Refusing unknown members keeps a misspelt one from being ignored silently.
            throw VUsageError(where + ": unknown member (disable, severity and perVariant are known)");
        }
    }
    return config;
}

// Shared by the file and the option, `option` being the place the message names. Disabling a rule
// twice changes nothing.
void Disable(VCheckConfig& config, const std::string& rule, const std::string& option) {
    RequireRule(rule, option);
    config.mDisabled.insert(rule);
}

void SetSeverity(VCheckConfig& config, const std::string& assignment, const std::string& option) {
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos) {
        throw VUsageError(option + ": expected ID=error|warning|note, got '" + assignment + "'");
    }
    // "trap-state=error" splits at index 10 into the rule "trap-state" and the severity "error".
    // An empty rule fails as unknown, and a repeated rule takes the last severity.
    const std::string rule = assignment.substr(0, equals);
    RequireRule(rule, option);
    config.mSeverities[rule] = RequireSeverity(assignment.substr(equals + 1), option);
}

}  // namespace NCheckConfig
