/*
 * Renders a finished list of diff entries to a stream as plain text, JSON, Markdown or SARIF.
 * Write picks the renderer and flushes at the end; nothing is kept between calls, and the entries
 * are only read. Text and Markdown share Place and Summary, while JSON and SARIF share EntryJson,
 * so a field added there shows up in both. Text keeps the entries exactly in the order given,
 * whereas Markdown regroups them by variant and then by sort of change. Locations are optional
 * throughout, and each renderer falls back to a file name, a null or a missing key.
 */
#include "tools/cli/review/DiffOutput.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tools/cli/common/WebText.h"
#include "tools/cli/review/CheckOutput.h"

namespace NDiffOutput {
namespace {

using NDescriptionDiff::VDiffEntry;
using VJson = nlohmann::ordered_json;

// pLocation points into the entry handed to Shown, so a value of this type must not outlive that
// entry. mInNew tells which of the entry's two pointer lines belongs to the location.
struct VShownPlace {
    const Kelmar::VSourceLocation* pLocation;  // null: none known
    std::string mFile;                         // the file it is in
    bool mInNew;
};

// NEW's place wins when both are known; OLD's serves for what has a place only there. With
// neither, the result names NEW's file and carries no location.
VShownPlace Shown(const VDiffEntry& entry, const VFiles& files) {
    if (!entry.mNewLocation.mFile.empty()) {
        return {&entry.mNewLocation, entry.mNewLocation.mFile, true};
    }
    if (!entry.mOldLocation.mFile.empty()) {
        return {&entry.mOldLocation, entry.mOldLocation.mFile, false};
    }
    return {nullptr, files.mNew, true};
}

// The line a location stands on, from 1; 0 when not known.
std::size_t LineOf(const Kelmar::VSourceLocation& location, std::size_t pointerLine) {
    // The location's own line wins. With mLine 0 and pointerLine 42 the result is 42; with both 0
    // it stays 0, which callers take as "leave the line out".
    return location.mLine != 0 ? location.mLine : pointerLine;
}

// Keeps the key present with a null value, so a reader can tell "has none" without comparing
// against an empty string.
VJson OrNull(const std::string& text) {
    return text.empty() ? VJson(nullptr) : VJson(text);
}

VJson LocationJson(const Kelmar::VSourceLocation& location, std::size_t pointerLine) {
    if (location.mFile.empty()) {
        return nullptr;
    }
    VJson place = {{"file", location.mFile}};
    if (location.mLine != 0) {
        place["line"] = location.mLine;
        place["path"] = location.mPath;
    } else {
        place["pointer"] = location.mPath;
        if (const std::size_t line = LineOf(location, pointerLine); line != 0) {
            place["line"] = line;
        }
    }
    return place;
}

// The variant takes precedence; a group without a variant gets its own wording. Never empty, which
// WriteText relies on to print a heading before the first entry.
std::string Heading(const VDiffEntry& entry) {
    if (entry.mVariant.empty()) {
        return entry.mStateGroup.empty() ? "In the description:" : "In state group \"" + entry.mStateGroup + "\":";
    }
    return "In variant \"" + entry.mVariant + "\"" +
           (entry.mStateGroup.empty() ? "" : ", state group \"" + entry.mStateGroup + "\"") + ":";
}

void WriteText(const std::vector<VDiffEntry>& entries, const VFiles& files, std::ostream& out) {
    std::string heading;
    for (const VDiffEntry& entry : entries) {
        // Compares with the previous heading only, so entries of one variant and group must be
        // adjacent; otherwise their heading is printed again.
        if (Heading(entry) != heading) {
            heading = Heading(entry);
            out << heading << '\n';
        }
        out << Place(entry, files) << ": " << entry.mMessage << " [" << entry.mKind << "]\n";
    }
    // Written for an empty list too, so the output then consists of "no changes" alone.
    out << Summary(entries) << '\n';
}

// An empty value stays empty, so its table cell is blank instead of holding a bare pair of
// backticks.
std::string Code(const std::string& text) {
    return text.empty() ? "" : "`" + text + "`";
}

void WriteMarkdown(const std::vector<VDiffEntry>& entries, const VFiles& files, std::ostream& out) {
    using NWebText::Markdown;
    out << "# Changes from " << Markdown(files.mOld) << " to " << Markdown(files.mNew) << "\n\n"
        << Summary(entries) << ".\n";
    // Sections in the entries' order: the description's own, then a
    // section per variant.
    std::vector<std::string> sections;
    // Collects the variants in order of first appearance. The empty id counts as one of them and
    // becomes the "Description" section. Without entries there are no sections, and only the title
    // and summary are written.
    for (const VDiffEntry& entry : entries) {
        if (std::find(sections.begin(), sections.end(), entry.mVariant) == sections.end()) {
            sections.push_back(entry.mVariant);
        }
    }
    // rfind with position 0 can match only at the start, so this is a prefix test:
    // "transition-retargeted" gives 0, and a kind with the word further in gives npos.
    const auto isTransition = [](const VDiffEntry& entry) { return entry.mKind.rfind("transition-", 0) == 0; };
    const auto isPrecondition = [](const VDiffEntry& entry) { return entry.mKind.rfind("precondition-", 0) == 0; };
    const auto isCell = [](const VDiffEntry& entry) { return entry.mKind == "matrix-cell-changed"; };
    const auto isFinding = [](const VDiffEntry& entry) { return entry.mKind.rfind("finding-", 0) == 0; };
    for (const std::string& variant : sections) {
        out << "\n## " << (variant.empty() ? std::string("Description") : "Variant " + Code(variant)) << "\n";
        // Scans all entries for the current section and writes title and header at the first match
        // only, so a table without rows leaves no trace. Rows keep the entries' order.
        const auto table = [&](const char* pTitle, const char* pHeader, auto which, auto row) {
            bool any = false;
            for (const VDiffEntry& entry : entries) {
                if (entry.mVariant == variant && which(entry)) {
                    if (!any) {
                        out << "\n### " << pTitle << "\n\n" << pHeader << '\n';
                        any = true;
                    }
                    out << row(entry) << '\n';
                }
            }
        };
        table(
            "Changes", "| Change | What | Where |\n|---|---|---|",
            [&](const VDiffEntry& entry) {
                // Takes whatever the four tests above reject, so a kind unknown to them still
                // appears here. A new test needs both its own table below and an exclusion here,
                // or its entries are lost or listed twice.
                return !isTransition(entry) && !isPrecondition(entry) && !isCell(entry) && !isFinding(entry);
            },
            [&](const VDiffEntry& entry) {
                return "| " + entry.mKind + " | " + Markdown(entry.mMessage) + " | " + Markdown(Place(entry, files)) +
                       " |";
            });
        table("Transitions", "| Service | Group | From | Old target | New target | Change |\n|---|---|---|---|---|---|",
              isTransition, [&](const VDiffEntry& entry) {
                  return "| " + Code(entry.mService) + " | " + Code(entry.mStateGroup) + " | " + Code(entry.mState) +
                         " | " + Code(entry.mOld) + " | " + Code(entry.mNew) + " | " + entry.mKind + " |";
              });
        table("Preconditions", "| Service | Group | Change | States |\n|---|---|---|---|", isPrecondition,
              [&](const VDiffEntry& entry) {
                  std::string states;
                  for (const std::string& state : entry.mStates) {
                      states += (states.empty() ? "" : ", ") + Code(state);
                  }
                  // Every precondition kind other than "precondition-widened" gets the second
                  // wording.
                  return "| " + Code(entry.mService) + " | " + Code(entry.mStateGroup) + " | " +
                         (entry.mKind == "precondition-widened" ? "may now run in" : "may no longer run in") + " | " +
                         states + " |";
              });
        table("Matrix cells", "| Service | Group | State | Old | New |\n|---|---|---|---|---|", isCell,
              [&](const VDiffEntry& entry) {
                  return "| " + Code(entry.mService) + " | " + Code(entry.mStateGroup) + " | " + Code(entry.mState) +
                         " | " + Markdown(entry.mOld) + " | " + Markdown(entry.mNew) + " |";
              });
        table("Findings", "| | Finding |\n|---|---|", isFinding, [&](const VDiffEntry& entry) {
            return std::string(entry.mKind == "finding-new" ? "| new |" : "| gone |") + " " + Markdown(entry.mMessage) +
                   " |";
        });
    }
}

// A relative URI reference for a file name, with "/" between its parts.
std::string FileUri(std::string file) {
    // Works on its own copy, so the caller's name is unchanged. The separators are turned first:
    // "sub\a.json" reaches UrlPath as "sub/a.json".
    std::replace(file.begin(), file.end(), '\\', '/');
    return NWebText::UrlPath(file);
}

VJson Sarif(const std::vector<VDiffEntry>& entries, const VFiles& files) {
    VJson rules = VJson::array();
    const std::vector<NDescriptionDiff::VKindInfo>& kinds = NDescriptionDiff::Kinds();
    for (const NDescriptionDiff::VKindInfo& kind : kinds) {
        rules.push_back({{"id", kind.pKind},
                         {"shortDescription", {{"text", kind.pSummary}}},
                         {"defaultConfiguration", {{"level", "note"}}}});
    }
    VJson results = VJson::array();
    for (const VDiffEntry& entry : entries) {
        VJson result = {{"ruleId", entry.mKind}};
        // The rules were pushed in the order of kinds, so the position found here is also the
        // rule's index in the output. A kind missing from Kinds() gets no ruleIndex and keeps just
        // its ruleId.
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            if (entry.mKind == kinds[i].pKind) {
                result["ruleIndex"] = i;
            }
        }
        // The level is the same for all changes; whether one is behavioural is found only in the
        // properties.
        result["level"] = "note";
        result["message"] = {{"text", entry.mMessage}};
        // A change is shown in NEW: what NEW no longer has, at what held it.
        const Kelmar::VSourceLocation& at = entry.mNewLocation;
        // Unlike Place, this does not fall back to OLD's location: without one in NEW, the result
        // points at NEW's file as a whole. OLD's place is still carried in the properties.
        VJson physical = {{"artifactLocation", {{"uri", FileUri(at.mFile.empty() ? files.mNew : at.mFile)}}}};
        // SARIF counts lines from 1, so an unknown line means no region at all, not a startLine of
        // 0.
        if (const std::size_t line = LineOf(at, entry.mNewPointerLine); line != 0) {
            physical["region"] = {{"startLine", line}};
        }
        VJson location = {{"physicalLocation", physical}};
        if (!at.mPath.empty()) {
            location["logicalLocations"] = VJson::array({{{"fullyQualifiedName", at.mPath}}});
        }
        result["locations"] = VJson::array({location});
        result["properties"] = EntryJson(entry);
        results.push_back(std::move(result));
    }
    VJson driver = {{"name", "lumivar"}, {"version", LUMIVAR_VERSION}, {"rules", std::move(rules)}};
    return {{"$schema", "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json"},
            {"version", "2.1.0"},
            {"runs", VJson::array({{{"tool", {{"driver", std::move(driver)}}}, {"results", std::move(results)}}})}};
}

}  // namespace

// The main keys are present in every entry, null when empty; oldService, language and states
// appear only when set. VJson keeps insertion order, so the order of these statements is the order
// in the output.
VJson EntryJson(const VDiffEntry& entry) {
    VJson json = {{"kind", entry.mKind},
                  {"behavioural", entry.mBehavioural},
                  {"variant", OrNull(entry.mVariant)},
                  {"stateGroup", OrNull(entry.mStateGroup)},
                  {"state", OrNull(entry.mState)},
                  {"service", OrNull(entry.mService)}};
    if (!entry.mOldService.empty()) {
        json["oldService"] = entry.mOldService;
    }
    if (entry.mLanguage != 0) {
        json["language"] = entry.mLanguage;
    }
    json["old"] = OrNull(entry.mOld);
    json["new"] = OrNull(entry.mNew);
    if (!entry.mStates.empty()) {
        json["states"] = entry.mStates;
    }
    json["message"] = entry.mMessage;
    json["oldLocation"] = LocationJson(entry.mOldLocation, entry.mOldPointerLine);
    json["newLocation"] = LocationJson(entry.mNewLocation, entry.mNewPointerLine);
    return json;
}

std::string Place(const VDiffEntry& entry, const VFiles& files) {
    const VShownPlace shown = Shown(entry, files);
    if (shown.pLocation == nullptr) {
        return shown.mFile;
    }
    // The pointer line must come from the same side as the location, since the two files' lines
    // are unrelated.
    return NCheckOutput::PlaceText(*shown.pLocation, shown.mInNew ? entry.mNewPointerLine : entry.mOldPointerLine,
                                   shown.mFile);
}

// Three entries with none behavioural give "3 changes, none of them behavioural"; a single
// behavioural one gives "1 change, 1 of them behavioural". There is no closing period, as
// WriteMarkdown adds its own.
std::string Summary(const std::vector<VDiffEntry>& entries) {
    if (entries.empty()) {
        return "no changes";
    }
    const std::size_t behavioural = NDescriptionDiff::BehaviouralCount(entries);
    return std::to_string(entries.size()) + (entries.size() == 1 ? " change, " : " changes, ") +
           (behavioural == 0 ? std::string("none") : std::to_string(behavioural)) + " of them behavioural";
}

void Write(const std::vector<VDiffEntry>& entries, VDiffOptions::VFormat format, const VFiles& files,
           std::ostream& out) {
    switch (format) {
        case VDiffOptions::VFormat::Text:
            WriteText(entries, files, out);
            break;
        case VDiffOptions::VFormat::Json: {
            // Starts as an explicit array, so that an empty list is written as [] and not as null.
            VJson changes = VJson::array();
            for (const VDiffEntry& entry : entries) {
                changes.push_back(EntryJson(entry));
            }
            const VJson document = {{"old", files.mOld},
                                    {"new", files.mNew},
                                    {"changes", std::move(changes)},
                                    {"behavioural", NDescriptionDiff::BehaviouralCount(entries)}};
            // dump throws on a string that is not valid UTF-8. It builds the whole text first, so
            // in that case nothing has been written to the stream.
            out << document.dump(2) << '\n';
            break;
        }
        case VDiffOptions::VFormat::Markdown:
            WriteMarkdown(entries, files, out);
            break;
        case VDiffOptions::VFormat::Sarif:
            out << Sarif(entries, files).dump(2) << '\n';
            break;
        case VDiffOptions::VFormat::Html:
            break;
    }
    // Pushes buffered output on, so that a failed write shows in the stream's state once this
    // returns.
    out.flush();
}

}  // namespace NDiffOutput
