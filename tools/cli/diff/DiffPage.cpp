/*
 * Builds the HTML page that compares two loaded descriptions. Write leads: ChangedCharts pairs
 * OLD's and NEW's view of each state group per variant and keeps the pairs with marks, then
 * WriteFigure has DrawSvg render each side through one shared work file and inlines the marked
 * SVG. The changed cells, findings and full change list come from the entries the caller passes
 * in, not from a second comparison; WriteMatrix sets those cells into a table built from NEW. The
 * chart pairs and cell lists hold pointers into both documents and the entries, so these must
 * outlive the call unchanged.
 */
#include "tools/cli/diff/DiffPage.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "platform/Unicode.h"
#include "tools/cli/common/WebText.h"
#include "tools/cli/review/ChartMarks.h"
#include "tools/cli/review/Matrix.h"
#include "visualizer/VLumivar.h"

namespace NDiffPage {
namespace {

using NDescriptionDiff::VDiffEntry;
using NWebText::Html;

// The selectors are tied to strings written elsewhere in this file: lv-added and lv-removed are
// "lv-" plus the class WriteFigure gets, td.changed comes from WriteMatrix, and li.finding-new and
// li.finding-gone are entry kinds used directly as class names. Renaming one side alone loses the
// colours without any error.
const char* const kStyle =
    "body { font-family: sans-serif; margin: 1.5em; color: #222; }\n"
    "h1 { font-size: 1.4em; } h2 { margin-top: 1.6em; font-size: 1.2em; } h3 { font-size: 1.05em; }\n"
    ".pair { display: flex; gap: 1.5em; align-items: flex-start; }\n"
    ".pair figure { margin: 0; border: 1px solid #ccc; padding: 0.5em; flex: 1 1 0; min-width: 0; }\n"
    ".pair figcaption { font-weight: bold; margin-bottom: 0.4em; }\n"
    ".pair svg { width: 100%; height: auto; }\n"
    "g.lv-added path, g.lv-added polygon, g.lv-added ellipse { stroke: #1a7f37; stroke-width: 3px; }\n"
    "g.lv-added text { fill: #1a7f37; font-weight: bold; }\n"
    "g.lv-removed path, g.lv-removed polygon, g.lv-removed ellipse { stroke: #c62828; stroke-width: 3px; "
    "stroke-dasharray: 6 3; }\n"
    "g.lv-removed text { fill: #c62828; font-weight: bold; text-decoration: line-through; }\n"
    ".legend .added { color: #1a7f37; font-weight: bold; } .legend .removed { color: #c62828; font-weight: bold; }\n"
    "table { border-collapse: collapse; margin: 0.5em 0 1em; }\n"
    "th, td { border: 1px solid #bbb; padding: 0.2em 0.5em; }\n"
    "thead th { background: #eef; } td.cell { text-align: center; white-space: nowrap; }\n"
    "td.key { font-family: monospace; }\n"
    "td.changed { background: #fff3c4; outline: 2px solid #d4a000; font-weight: bold; }\n"
    "li.finding-new { color: #8a1c1c; } li.finding-gone { color: #1a5e20; }\n"
    "ul.changes { font-family: monospace; font-size: 0.9em; }\n";

std::string Utf8(std::wstring_view text) {
    return NPlatform::Utf8FromWide(std::wstring(text));
}

// Each document is asked separately, because one version may lack a language the other has. With 3
// wanted and a document that holds 1 and 2 with default 1, the result is 1.
unsigned int LanguageIn(const Kelmar::VEcuDoc& doc, unsigned int wanted) {
    for (const auto& pLanguage : doc.Languages().All()) {
        if (pLanguage->Id() == wanted) {
            return wanted;
        }
    }
    return doc.Languages().GetDefault().Id();
}

// The SVG the component draws of one chart, without the XML declaration and
// document type; empty when it drew none.
std::string DrawSvg(Kelmar::VVariant& variant, Kelmar::VStateGroup& group, unsigned int language,
                    const VDiffOptions& options, const std::filesystem::path& file) {
    // The layout tool's name and the style both have to be accepted before anything is drawn.
    // Either failure gives the empty string, which WriteFigure reports as a chart without an
    // image.
    const std::unique_ptr<VLumivar> pVisualizer(
        CreateLumivar(NPlatform::WideFromUtf8(options.mLayoutTool).c_str(), variant, group));
    if (pVisualizer == nullptr || !SetLumivarStyle(*pVisualizer, options.mStyle)) {
        return {};
    }
    // Each chart is drawn into the same file, so the previous drawing goes first; otherwise a
    // leftover could be read back as this chart's. A file that isn't there is no failure, hence
    // the error code that nobody reads.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    // u8string yields char8_t, which the conversion to wide text does not take, so the bytes are
    // copied into a plain string below.
    const std::u8string path = file.u8string();
    // At 72 dots per inch the drawing's units are its viewBox's points, so it
    // scales into its column whole.
    if (!pVisualizer->Render(NPlatform::WideFromUtf8(std::string(path.begin(), path.end())).c_str(), L"svg", 72, L"",
                             language, false, nullptr, nullptr)) {
        return {};
    }
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    // Closed before the removal, because Windows does not delete a file that is still open in this
    // way.
    stream.close();
    std::filesystem::remove(file, ignored);
    std::string svg = std::move(text).str();
    // Whatever precedes the root element is cut off, since an XML declaration or document type has
    // no place in the middle of an HTML body. A file without an svg element counts as not drawn.
    const std::size_t start = svg.find("<svg");
    if (start == std::string::npos) {
        return {};
    }
    svg.erase(0, start);
    // Without its size in points the drawing fits its column; its viewBox
    // keeps the proportions.
    const std::size_t tagEnd = svg.find('>');
    // The leading blank keeps an attribute such as stroke-width from matching. From <svg
    // width="120pt" height="80pt" viewBox="..."> both sizes go, each from its blank to its closing
    // quote, and the viewBox stays. A missing attribute gives npos, which is not below tagEnd, so
    // nothing is erased.
    for (const char* pAttribute : {" width=\"", " height=\""}) {
        const std::size_t at = svg.find(pAttribute);
        if (at < tagEnd) {
            const std::size_t end = svg.find('"', at + std::string_view(pAttribute).size());
            svg.erase(at, end + 1 - at);
        }
    }
    return svg;
}

// One state group of one variant in both versions. The ids are UTF-8 for the page; mOld and mNew
// point into their documents, with null where a version lacks the variant or the group. In mMarks
// the removed part belongs to OLD's drawing and the added part to NEW's.
struct VChartPair {
    std::string mVariant;
    std::string mGroup;
    NChartMarks::VChart mOld;
    NChartMarks::VChart mNew;
    NChartMarks::VChartMarks mMarks;
};

// An empty list means no restriction. Otherwise the id must match one of the UTF-8 ids from the
// options exactly.
bool Chosen(const std::vector<std::string>& ids, const std::wstring& id) {
    return ids.empty() || std::find(ids.begin(), ids.end(), Utf8(id)) != ids.end();
}

// The charts whose drawings differ: of the variants both files have, and
// every chart of a variant only one of them has (drawn whole, all of it
// marked).
std::vector<VChartPair> ChangedCharts(const Kelmar::VEcuDoc& oldDoc, const Kelmar::VEcuDoc& newDoc,
                                      const std::vector<VDiffEntry>& entries, const VDiffOptions& options) {
    // Per variant, a renamed service's OLD name leads to its NEW name. The comparison gets this
    // map, so a service that merely changed its name can be matched across the versions.
    std::map<std::string, std::unordered_map<std::string, std::string>> renamed;
    for (const VDiffEntry& entry : entries) {
        if (entry.mKind == "service-renamed") {
            renamed[entry.mVariant][entry.mOldService] = entry.mService;
        }
    }
    // NEW's groups in its order, then those found only in OLD, so a group that was removed still
    // gets a chart. With OLD holding A, B and NEW holding C, A the order is C, A, B.
    std::vector<std::wstring> groupIds;
    for (const auto& pGroup : newDoc.StateGroups()) {
        groupIds.push_back(pGroup->Id());
    }
    for (const auto& pGroup : oldDoc.StateGroups()) {
        if (newDoc.FindStateGroup(pGroup->Id()) == nullptr) {
            groupIds.push_back(pGroup->Id());
        }
    }
    // NEW's variants in its order, then those only OLD has.
    std::vector<std::pair<const Kelmar::VVariant*, const Kelmar::VVariant*>> variants;
    for (const auto& pNewVariant : newDoc.Variants()) {
        // The first pointer is null for a variant that only NEW has; the second is null for one
        // added by the loop below.
        variants.emplace_back(oldDoc.FindVariant(pNewVariant->Id()), pNewVariant.get());
    }
    for (const auto& pOldVariant : oldDoc.Variants()) {
        if (newDoc.FindVariant(pOldVariant->Id()) == nullptr) {
            variants.emplace_back(pOldVariant.get(), nullptr);
        }
    }
    std::vector<VChartPair> charts;
    for (const auto& [pOldVariant, pNewVariant] : variants) {
        // At least one of the two is set, as each pair was made from an existing variant of one
        // document.
        const std::wstring& variantId = (pNewVariant != nullptr ? pNewVariant : pOldVariant)->Id();
        if (!Chosen(options.mVariants, variantId)) {
            continue;
        }
        for (const std::wstring& groupId : groupIds) {
            if (!Chosen(options.mStateGroups, groupId)) {
                continue;
            }
            // A version draws the group where its variant sees it.
            const auto version = [&](const Kelmar::VEcuDoc& doc, const Kelmar::VVariant* pVariant) {
                // Without a variant the group stays null too. WriteFigure relies on this when it
                // tests the variant first and then the group.
                const Kelmar::VStateGroup* pGroup = pVariant != nullptr ? doc.FindStateGroup(groupId) : nullptr;
                // A group the document has but this variant does not see is treated as missing, so
                // a group that became visible shows up as a difference.
                if (pGroup != nullptr && !pVariant->SeesStateGroup(*pGroup)) {
                    pGroup = nullptr;
                }
                return NChartMarks::VChart{pVariant, pGroup, LanguageIn(doc, options.mLanguage)};
            };
            VChartPair chart{
                Utf8(variantId), Utf8(groupId), version(oldDoc, pOldVariant), version(newDoc, pNewVariant), {}};
            // The lookup adds an empty map for a variant without renames, which is why the outer
            // map cannot be const.
            chart.mMarks = NChartMarks::Compare(chart.mOld, chart.mNew, renamed[chart.mVariant]);
            if (!chart.mMarks.mAdded.Empty() || !chart.mMarks.mRemoved.Empty()) {
                charts.push_back(std::move(chart));
            }
        }
    }
    return charts;
}

// False when the layout tool drew no image of a chart the version has.
bool WriteFigure(const Kelmar::VEcuDoc& doc, const NChartMarks::VChart& chart, const NChartMarks::VMarks& marks,
                 const char* pClass, const std::string& caption, const VDiffOptions& options,
                 const std::filesystem::path& file, std::ostream& out, std::ostream& err) {
    out << "<figure class=\"" << pClass << "\"><figcaption>" << Html(caption) << "</figcaption>\n";
    bool drawn = true;
    // The variant is tested before the group because a missing variant leaves both null, and the
    // page should name the real cause. Neither case counts as a failed drawing, so the result
    // stays true.
    if (chart.pVariant == nullptr) {
        out << "<p>This version has no such variant.</p>";
    } else if (chart.pGroup == nullptr) {
        out << "<p>In this version the variant has no such state group.</p>";
    } else {
        // The component draws objects it may change; the document hands
        // them out so.
        const std::string svg = DrawSvg(*doc.FindVariant(chart.pVariant->Id()), *doc.FindStateGroup(chart.pGroup->Id()),
                                        chart.mLanguage, options, file);
        if (svg.empty()) {
            err << "lumivar: the layout tool drew no image of state group '" << Utf8(chart.pGroup->Id())
                << "' of variant '" << Utf8(chart.pVariant->Id()) << "'\n";
            out << "<p>The layout tool drew no image of this chart.</p>";
            drawn = false;
        } else {
            // The SVG goes out unescaped, as it is markup of its own. Being inline rather than a
            // linked image, it lets the page's style rules reach the marked groups. For pClass
            // "removed" the mark class is "lv-removed".
            out << NChartMarks::MarkSvg(svg, marks, std::string("lv-") + pClass,
                                        options.mStyle == VLumivarStyle::Compact);
        }
    }
    out << "</figure>\n";
    return drawn;
}

// Writes NEW's matrix of one variant cut down to the rows and columns with a changed cell, each
// changed cell with its old text beside the new one. The table shows NEW's state, so a variant
// that NEW lacks writes nothing here.
void WriteMatrix(const Kelmar::VEcuDoc& newDoc, const std::string& variantId,
                 const std::vector<const VDiffEntry*>& cells, unsigned int language, std::ostream& out) {
    const Kelmar::VVariant* pVariant = newDoc.FindVariant(NPlatform::WideFromUtf8(variantId));
    if (pVariant == nullptr) {
        return;
    }
    std::vector<const Kelmar::VStateGroup*> groups;
    // Keyed by service, state group and state, in that order; the columns and the cell lookup
    // below depend on it. If two entries name the same cell, the later one stands.
    std::map<std::tuple<std::string, std::string, std::string>, const VDiffEntry*> changed;
    for (const VDiffEntry* pEntry : cells) {
        const Kelmar::VStateGroup* pGroup = newDoc.FindStateGroup(NPlatform::WideFromUtf8(pEntry->mStateGroup));
        // Each group is taken once, in the order its first changed cell appears, however many
        // cells it has.
        if (pGroup != nullptr && std::find(groups.begin(), groups.end(), pGroup) == groups.end()) {
            groups.push_back(pGroup);
        }
        changed[{pEntry->mService, pEntry->mStateGroup, pEntry->mState}] = pEntry;
    }
    const NMatrix::VTable table = NMatrix::Build(*pVariant, groups, language);
    // Only the columns that hold a changed cell.
    std::set<std::pair<std::string, std::string>> columns;
    for (const auto& [key, pEntry] : changed) {
        columns.emplace(std::get<1>(key), std::get<2>(key));
    }
    // The header and the rows walk the groups and states in the same order and skip by the same
    // column set; changing one loop alone would shift cells under the wrong heading.
    out << "<h3>Variant " << Html(variantId) << "</h3>\n<table>\n<thead><tr><th>Service</th>";
    for (const NMatrix::VGroup& group : table.mGroups) {
        for (const NMatrix::VState& state : group.mStates) {
            if (columns.count({group.mId, state.mId}) != 0) {
                out << "<th>" << Html(group.mName) << ": " << Html(state.mName) << "</th>";
            }
        }
    }
    out << "</tr></thead>\n<tbody>\n";
    for (const NMatrix::VClass& diagClass : table.mClasses) {
        for (const NMatrix::VRow& row : diagClass.mRows) {
            // Only the rows that hold a changed cell.
            bool any = false;
            for (const auto& [key, pEntry] : changed) {
                any = any || std::get<0>(key) == row.mKey;
            }
            if (!any) {
                continue;
            }
            out << "<tr><td class=\"key\">" << Html(row.mKey) << "</td>";
            std::size_t column = 0;
            for (const NMatrix::VGroup& group : table.mGroups) {
                for (const NMatrix::VState& state : group.mStates) {
                    // The index counts skipped columns too, because a row's cells lie flat over
                    // all groups and states of the table. With two states in the first group and
                    // three in the second, the second group's middle state is cell 3. Moving the
                    // increment below the skip would read the wrong cells.
                    const NMatrix::VCell& cell = row.mCells[column++];
                    if (columns.count({group.mId, state.mId}) == 0) {
                        continue;
                    }
                    const auto found = changed.find({row.mKey, group.mId, state.mId});
                    if (found == changed.end()) {
                        out << "<td class=\"cell\">" << Html(NMatrix::CellText(cell)) << "</td>";
                    } else {
                        out << "<td class=\"cell changed\" data-service=\"" << Html(row.mKey) << "\" data-state=\""
                            << Html(state.mId) << "\" title=\"was: " << Html(found->second->mOld) << "\">"
                            << Html(NMatrix::CellText(cell)) << " <small>(was " << Html(found->second->mOld)
                            << ")</small></td>";
                    }
                }
            }
            out << "</tr>\n";
        }
    }
    out << "</tbody>\n</table>\n";
}

}  // namespace

// The name is fixed, so charts drawn in one work directory must follow one another; DrawSvg reads
// and removes each before the next is drawn.
std::filesystem::path ChartFile(const std::filesystem::path& workDir) {
    return workDir / "lumivar-diff-chart.svg";
}

// Writes the page from top to bottom straight into `out`, so a chart that fails leaves a note in
// its place and the rest still follows. The result counts drawings, not pairs: a chart that fails
// on both sides adds 2.
std::size_t Write(const Kelmar::VEcuDoc& oldDoc, const Kelmar::VEcuDoc& newDoc, const std::vector<VDiffEntry>& entries,
                  const VDiffOptions& options, const NDiffOutput::VFiles& files, const std::filesystem::path& workDir,
                  std::ostream& out, std::ostream& err) {
    const std::string title = "Changes from " + files.mOld + " to " + files.mNew;
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << Html(title)
        << "</title>\n<style>\n"
        << kStyle << "</style>\n</head>\n<body>\n<h1>" << Html(title) << "</h1>\n<p>"
        << Html(NDiffOutput::Summary(entries)) << ".</p>\n";

    const std::vector<VChartPair> charts = ChangedCharts(oldDoc, newDoc, entries, options);
    out << "<h2>Changed charts</h2>\n";
    if (charts.empty()) {
        out << "<p>No chart draws differently.</p>\n";
    } else {
        out << "<p class=\"legend\">Marked <span class=\"added\">green</span> in NEW: states and transitions it "
               "added; marked <span class=\"removed\">red, dashed</span> in OLD: those it removed.</p>\n";
    }
    const std::filesystem::path file = ChartFile(workDir);
    std::size_t failed = 0;
    for (const VChartPair& chart : charts) {
        out << "<section class=\"chart\" data-variant=\"" << Html(chart.mVariant) << "\" data-state-group=\""
            << Html(chart.mGroup) << "\">\n<h3>Variant " << Html(chart.mVariant) << ", state group "
            << Html(chart.mGroup) << "</h3>\n<div class=\"pair\">\n";
        // OLD's drawing gets the removed marks and NEW's the added ones, since an object can only
        // be marked in the version that contains it. Both use the same file, the second after the
        // first has been read.
        if (!WriteFigure(oldDoc, chart.mOld, chart.mMarks.mRemoved, "removed", "OLD: " + files.mOld, options, file, out,
                         err)) {
            ++failed;
        }
        if (!WriteFigure(newDoc, chart.mNew, chart.mMarks.mAdded, "added", "NEW: " + files.mNew, options, file, out,
                         err)) {
            ++failed;
        }
        out << "</div>\n</section>\n";
    }

    // The map sorts by variant id, so the separate list keeps the variants in the order of the
    // entries. The pointers stay valid because the entries are not changed while the page is
    // written.
    std::map<std::string, std::vector<const VDiffEntry*>> cells;
    std::vector<std::string> cellVariants;
    for (const VDiffEntry& entry : entries) {
        if (entry.mKind == "matrix-cell-changed") {
            // The lookup creates an empty list for a variant not met before, so the test is true
            // just once per variant; it has to come before the push.
            if (cells[entry.mVariant].empty()) {
                cellVariants.push_back(entry.mVariant);
            }
            cells[entry.mVariant].push_back(&entry);
        }
    }
    out << "<h2>Matrix cells that changed</h2>\n";
    if (cellVariants.empty()) {
        out << "<p>None.</p>\n";
    }
    for (const std::string& variant : cellVariants) {
        WriteMatrix(newDoc, variant, cells[variant], LanguageIn(newDoc, options.mLanguage), out);
    }

    out << "<h2>Findings of check that appeared or went</h2>\n<ul class=\"findings\">\n";
    bool anyFinding = false;
    for (const VDiffEntry& entry : entries) {
        if (entry.mKind == "finding-new" || entry.mKind == "finding-gone") {
            anyFinding = true;
            out << "<li class=\"" << entry.mKind << "\">" << Html(entry.mMessage) << "</li>\n";
        }
    }
    out << (anyFinding ? "" : "<li>None.</li>\n") << "</ul>\n<h2>Every change</h2>\n<ul class=\"changes\">\n";
    // Every entry is listed here, including the cells and findings already shown above, with its
    // kind as an attribute and in brackets.
    for (const VDiffEntry& entry : entries) {
        out << "<li data-kind=\"" << Html(entry.mKind) << "\">" << Html(NDiffOutput::Place(entry, files)) << ": "
            << Html(entry.mMessage) << " [" << Html(entry.mKind) << "]</li>\n";
    }
    out << "</ul>\n</body>\n</html>\n";
    out.flush();
    return failed;
}

}  // namespace NDiffPage
