/*
 * Writes findings as text lines, a JSON list or a SARIF log, and turns a loader's error message
 * into a finding of its own. Write chooses the format; the JSON and SARIF builders take the same
 * message text and severity names as the text lines, so the formats agree. A finding's place is
 * either a line with a path or a JSON pointer whose line may be known separately, and each format
 * tells the two apart by whether the location's line is 0. The file passed along stands in when a
 * location names none.
 */
#include "tools/cli/review/CheckOutput.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/Unicode.h"
#include "platform/WidePath.h"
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

// An absent group is written as null, not as an empty name.
VJson OrNull(const std::string& text) {
    return text.empty() ? VJson(nullptr) : VJson(text);
}

VJson Location(const VFinding& finding, const std::string& file) {
    const Kelmar::VSourceLocation& location = finding.mLocation;
    VJson json = VJson::object();
    json["file"] = location.mFile.empty() ? file : location.mFile;
    // An element with its own line gives line and path; a JSON value gives its pointer, and a line
    // only if one was found. Without either, the file alone is written.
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

VJson VariantList(const VFinding& finding) {
    return Strings(finding.mVariants);
}

// A path's text with "/" between its parts.
std::string GenericText(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// "file:///a/b/" for a directory, with a closing "/" as a base URI needs.
std::string DirectoryUri(const std::filesystem::path& directory) {
    std::string text = GenericText(directory.lexically_normal());
    if (text.empty() || text.back() != '/') {
        text += '/';
    }
    if (text.front() != '/') {
        text.insert(text.begin(), '/');  // a drive letter: file:///C:/...
    }
    return "file://" + NWebText::UrlPath(text);
}

// Relative to %SRCROOT% when the file lies below it, else a file:// URI.
VJson ArtifactLocation(const std::string& file, const std::filesystem::path& base) {
    // A member of a package is named "ARCHIVE/MEMBER": its archive decides.
    const std::filesystem::path absolute =
        std::filesystem::absolute(NPlatform::PathFromWide(NPlatform::WideFromUtf8(file))).lexically_normal();
    // The comparison is purely of names and touches no disk, so it also works for a package
    // member, which is no file of its own. Both sides are normalized first, as it goes part by
    // part.
    const std::filesystem::path relative = absolute.lexically_relative(base.lexically_normal());
    const std::string relativeText = GenericText(relative);
    // With base /w/p, the file /w/p/a/b.json gives a/b.json, while /w/q.json gives ../q.json and
    // so takes the absolute URI. The result is empty when the two share no root, such as files on
    // different drives.
    if (!relative.empty() && relativeText.rfind("..", 0) != 0) {
        return {{"uri", NWebText::UrlPath(relativeText)}, {"uriBaseId", "%SRCROOT%"}};
    }
    std::string text = GenericText(absolute);
    if (text.front() != '/') {
        text.insert(text.begin(), '/');
    }
    return {{"uri", "file://" + NWebText::UrlPath(text)}};
}

VJson FindingObject(const VFinding& finding, const std::string& file) {
    // "variant" is filled only when there is exactly one; "variants" lists them in each case, so a
    // merged finding has null in the first and its names in the second.
    return {{"rule", finding.mRule},
            {"severity", SeverityName(finding.mSeverity)},
            {"message", NCheckRules::FullMessage(finding)},
            {"variant", finding.mVariants.size() == 1 ? VJson(finding.mVariants.front()) : VJson(nullptr)},
            {"variants", VariantList(finding)},
            {"stateGroup", OrNull(finding.mStateGroup)},
            {"states", Strings(finding.mStates)},
            {"services", Strings(finding.mServices)},
            {"location", Location(finding, file)}};
}

// SARIF's levels for these are the same three words, so changing SeverityName would change the
// log's levels too.
const char* SarifLevel(VSeverity severity) {
    return SeverityName(severity);
}

VJson Sarif(const std::vector<VFinding>& findings, const std::string& file, const std::filesystem::path& base) {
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
        // The index refers to the rules array built above from the same list in the same order. A
        // rule missing from that list gets no index.
        for (std::size_t i = 0; i < infos.size(); ++i) {
            if (finding.mRule == infos[i].pId) {
                result["ruleIndex"] = i;
            }
        }
        result["level"] = SarifLevel(finding.mSeverity);
        result["message"] = {{"text", NCheckRules::FullMessage(finding)}};
        const Kelmar::VSourceLocation& source = finding.mLocation;
        VJson physical = {{"artifactLocation", ArtifactLocation(source.mFile.empty() ? file : source.mFile, base)}};
        // SARIF lines start at 1, so 0, meaning unknown, must leave the region out.
        if (const std::size_t line = source.mLine != 0 ? source.mLine : finding.mPointerLine; line != 0) {
            physical["region"] = {{"startLine", line}};
        }
        VJson location = {{"physicalLocation", physical}};
        if (!source.mPath.empty()) {
            // The list is spelled out with VJson::array because nlohmann turns a brace list of
            // pairs that begin with a string into an object.
            location["logicalLocations"] = VJson::array({{{"fullyQualifiedName", source.mPath}}});
        }
        result["locations"] = VJson::array({location});
        result["properties"] = {{"variants", VariantList(finding)},
                                {"stateGroup", OrNull(finding.mStateGroup)},
                                {"states", Strings(finding.mStates)},
                                {"services", Strings(finding.mServices)}};
        results.push_back(std::move(result));
    }
    VJson driver = {{"name", "lumivar"}, {"version", LUMIVAR_VERSION}, {"rules", std::move(rules)}};
    // The base URI declared here is what the relative URIs of ArtifactLocation resolve against, so
    // both must use the same base and the same %SRCROOT% name.
    return {{"$schema", "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json"},
            {"version", "2.1.0"},
            {"runs", VJson::array({{{"tool", {{"driver", std::move(driver)}}},
                                    {"originalUriBaseIds", {{"%SRCROOT%", {{"uri", DirectoryUri(base)}}}}},
                                    {"results", std::move(results)}}})}};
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

std::string FindingJson(const VFinding& finding, const std::string& file) {
    return FindingObject(finding, file).dump();
}

// Takes the message apart from the left, dropping what has been read from `rest`. The severity is
// set outright, as no configuration is at hand here.
VFinding LoadError(const std::string& file, const std::string& message) {
    VFinding finding;
    finding.mRule = "load-error";
    finding.mSeverity = VSeverity::Error;
    finding.mMessage = message;
    finding.mLocation.mFile = file;
    // A message that does not begin with the file name offers no place, and the finding points at
    // the file alone.
    if (message.rfind(file, 0) != 0) {
        return finding;
    }
    std::string_view rest = std::string_view(message).substr(file.size());
    // A package member: "ARCHIVE/MEMBER".
    if (!rest.empty() && rest.front() == '/') {
        const std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos) {
            return finding;
        }
        // For file p.pdx, the message "p.pdx/a.odx:7: ..." makes the file p.pdx/a.odx and leaves
        // ":7: ..." for the line.
        finding.mLocation.mFile += std::string(rest.substr(0, colon));
        rest.remove_prefix(colon);
    }
    if (rest.size() > 1 && rest[0] == ':' && rest[1] >= '0' && rest[1] <= '9') {
        const std::size_t line = std::strtoul(std::string(rest.substr(1)).c_str(), nullptr, 10);
        // "FILE:LINE:COLUMN: /POINTER: ..." for a JSON description's
        // content, whose place is the pointer; else malformed text.
        const std::size_t place = rest.find_first_not_of("0123456789:", 1);
        // With ":3:5: /x/y: bad" the first character that is neither digit nor colon is the blank
        // at 5, and the three characters from 4 are ": /". So 3 becomes the pointer's line and ":
        // /x/y: bad" remains. ":3:5: malformed" fails the test, and 3 becomes the location's own
        // line.
        if (place != std::string_view::npos && rest.substr(place - 1, 3) == ": /") {
            rest.remove_prefix(place - 1);
            finding.mPointerLine = line;
        } else {
            finding.mLocation.mLine = line;
        }
    }
    if (finding.mLocation.mLine == 0 && rest.substr(0, 3) == ": /") {
        const std::size_t end = rest.find(": ", 2);
        // Starts at the slash and ends before the next ": ", so ": /x/y: bad" gives /x/y; without
        // a second ": " the rest is taken whole.
        finding.mLocation.mPath = std::string(rest.substr(2, end == std::string_view::npos ? end : end - 2));
    }
    return finding;
}

std::string Summary(const std::vector<VFinding>& findings) {
    // Indexed by the severity's value, so VSeverity must run from 0 to 2 in the order of the names
    // below.
    std::size_t counts[3] = {0, 0, 0};
    for (const VFinding& finding : findings) {
        ++counts[static_cast<int>(finding.mSeverity)];
    }
    const char* const names[3][2] = {{"error", "errors"}, {"warning", "warnings"}, {"note", "notes"}};
    std::string text;
    for (int i = 0; i < 3; ++i) {
        if (counts[i] != 0) {
            text += (text.empty() ? "" : ", ") + std::to_string(counts[i]) + " " + names[i][counts[i] == 1 ? 0 : 1];
        }
    }
    return text.empty() ? "no findings" : text;
}

std::string PlaceText(const Kelmar::VSourceLocation& location, std::size_t pointerLine, const std::string& file) {
    std::string place = location.mFile.empty() ? file : location.mFile;
    if (location.mLine != 0) {
        place += ":" + std::to_string(location.mLine);
    } else if (!location.mPath.empty()) {
        place += (pointerLine != 0 ? ":" + std::to_string(pointerLine) + ": " : std::string(":")) + location.mPath;
    }
    return place;
}

std::string TextLine(const VFinding& finding, const std::string& file) {
    std::string line = PlaceText(finding.mLocation, finding.mPointerLine, file);
    line += ": ";
    line += SeverityName(finding.mSeverity);
    line += ": " + NCheckRules::FullMessage(finding) + " [" + finding.mRule + "]";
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
            // Without findings this writes an empty list, so the output stays valid JSON, where
            // the text format prints no line.
            VJson list = VJson::array();
            for (const VFinding& finding : findings) {
                list.push_back(FindingObject(finding, file));
            }
            out << list.dump(2) << '\n';
            break;
        }
        case VCheckOptions::VFormat::Sarif:
            // Files below the current directory are written relative to it.
            out << Sarif(findings, file, std::filesystem::current_path()).dump(2) << '\n';
            break;
    }
    out.flush();
}

}  // namespace NCheckOutput
