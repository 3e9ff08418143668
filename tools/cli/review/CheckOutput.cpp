#include "tools/cli/review/CheckOutput.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tools/cli/common/WebText.h"

namespace NCheckOutput {
namespace {

using VJson = nlohmann::ordered_json;

// Text that may hold invalid UTF-8 is never written into JSON: the findings'
// texts come from the printable forms of names.
VJson Strings(const std::vector<std::string>& texts) {
    VJson list = VJson::array();
    for (const std::string& text : texts) {
        list.push_back(text);
    }
    return list;
}

VJson OrNull(const std::string& text) {
    return text.empty() ? VJson(nullptr) : VJson(text);
}

VJson Location(const VFinding& finding, const std::string& file) {
    const Kelmar::VSourceLocation& location = finding.mLocation;
    VJson json = VJson::object();
    json["file"] = location.mFile.empty() ? file : location.mFile;
    if (location.mLine != 0) {
        json["line"] = location.mLine;
        json["path"] = location.mPath;
    } else if (!location.mPath.empty()) {
        json["pointer"] = location.mPath;
        if (finding.mPointerLine != 0) {
            json["line"] = finding.mPointerLine;
        }
    }
    return json;
}

// A relative URI reference for a file name, with "/" between its parts.
std::string FileUri(std::string file) {
    std::replace(file.begin(), file.end(), '\\', '/');
    return NWebText::UrlPath(file);
}

const char* SarifLevel(VSeverity severity) {
    return SeverityName(severity);
}

VJson Sarif(const std::vector<VFinding>& findings, const std::string& file) {
    VJson rules = VJson::array();
    const std::vector<VRuleInfo>& infos = NCheckRules::Rules();
    for (const VRuleInfo& info : infos) {
        rules.push_back({{"id", info.pId},
                         {"shortDescription", {{"text", info.pSummary}}},
                         {"defaultConfiguration", {{"level", SarifLevel(info.severity)}}}});
    }
    VJson results = VJson::array();
    for (const VFinding& finding : findings) {
        VJson result = VJson::object();
        result["ruleId"] = finding.mRule;
        for (std::size_t i = 0; i < infos.size(); ++i) {
            if (finding.mRule == infos[i].pId) {
                result["ruleIndex"] = i;
            }
        }
        result["level"] = SarifLevel(finding.mSeverity);
        result["message"] = {{"text", finding.mMessage}};
        const Kelmar::VSourceLocation& source = finding.mLocation;
        VJson physical = {{"artifactLocation", {{"uri", FileUri(source.mFile.empty() ? file : source.mFile)}}}};
        if (const std::size_t line = source.mLine != 0 ? source.mLine : finding.mPointerLine; line != 0) {
            physical["region"] = {{"startLine", line}};
        }
        VJson location = {{"physicalLocation", physical}};
        if (!source.mPath.empty()) {
            location["logicalLocations"] = VJson::array({{{"fullyQualifiedName", source.mPath}}});
        }
        result["locations"] = VJson::array({location});
        result["properties"] = {{"variant", OrNull(finding.mVariant)},
                                {"stateGroup", OrNull(finding.mStateGroup)},
                                {"states", Strings(finding.mStates)},
                                {"services", Strings(finding.mServices)}};
        results.push_back(std::move(result));
    }
    VJson driver = {{"name", "lumivar"}, {"version", LUMIVAR_VERSION}, {"rules", std::move(rules)}};
    return {{"$schema", "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json"},
            {"version", "2.1.0"},
            {"runs", VJson::array({{{"tool", {{"driver", std::move(driver)}}}, {"results", std::move(results)}}})}};
}

}  // namespace

const char* SeverityName(VSeverity severity) {
    switch (severity) {
        case VSeverity::Error:
            return "error";
        case VSeverity::Warning:
            return "warning";
        case VSeverity::Note:
            break;
    }
    return "note";
}

std::string TextLine(const VFinding& finding, const std::string& file) {
    const Kelmar::VSourceLocation& location = finding.mLocation;
    std::string line = location.mFile.empty() ? file : location.mFile;
    if (location.mLine != 0) {
        line += ":" + std::to_string(location.mLine);
    } else if (!location.mPath.empty()) {
        line += ":" + location.mPath;
    }
    line += ": ";
    line += SeverityName(finding.mSeverity);
    line += ": " + finding.mMessage + " [" + finding.mRule + "]";
    return line;
}

void Write(const std::vector<VFinding>& findings, VCheckOptions::VFormat format, const std::string& file,
           std::ostream& out) {
    switch (format) {
        case VCheckOptions::VFormat::Text:
            for (const VFinding& finding : findings) {
                out << TextLine(finding, file) << '\n';
            }
            break;
        case VCheckOptions::VFormat::Json: {
            VJson list = VJson::array();
            for (const VFinding& finding : findings) {
                list.push_back({{"rule", finding.mRule},
                                {"severity", SeverityName(finding.mSeverity)},
                                {"message", finding.mMessage},
                                {"variant", OrNull(finding.mVariant)},
                                {"stateGroup", OrNull(finding.mStateGroup)},
                                {"states", Strings(finding.mStates)},
                                {"services", Strings(finding.mServices)},
                                {"location", Location(finding, file)}});
            }
            out << list.dump(2) << '\n';
            break;
        }
        case VCheckOptions::VFormat::Sarif:
            out << Sarif(findings, file).dump(2) << '\n';
            break;
    }
    out.flush();
}

}  // namespace NCheckOutput
