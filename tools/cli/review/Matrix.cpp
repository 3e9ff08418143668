/*
 * Turns a variant's model objects into a table of plain UTF-8 strings and prints that table as
 * text, CSV, Markdown, HTML or JSON. Build first copies the states of the chosen groups, then adds
 * rows whose cells point at those copies. A row holds one cell per state, in group order and then
 * state order, and the writers count on that order to match cells to columns. Write picks the
 * writer by format; JSON writes a cell's fields apart, while the other formats take its wording
 * from CellText.
 */
#include "tools/cli/review/Matrix.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tools/cli/common/PrintableText.h"
#include "tools/cli/common/RequestText.h"
#include "tools/cli/common/WebText.h"

namespace NMatrix {
namespace {

using NWebText::Html;

// Explains the marks that CellText writes, so the two must change together. CSV is the one format
// written without it.
const char* const kLegend =
    "✓ may run in that state, ✗ may not run there, → S may run and changes the state to S (→ S | T: to S, or to T "
    "by an alternative transition)";

std::string Utf8(std::wstring_view text) {
    return NPrintableText::Utf8(text);
}

// Characters on a terminal: code points, each taken as one column wide.
std::size_t Width(const std::string& text) {
    // UTF-8 continuation bytes have the form 10xxxxxx; leaving them out counts one per code point,
    // so "→ S" is 5 bytes but 3 columns.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Padded(const std::string& text, std::size_t width) {
    // The comparison comes before the subtraction because both values are unsigned: a text wider
    // than the column gets no padding instead of a huge count.
    return text + std::string(width > Width(text) ? width - Width(text) : 0, ' ');
}

// For text, Markdown and HTML, which have no column for activation. CSV and JSON write the plain
// name and a separate activated value.
std::string RowName(const VRow& row) {
    return row.mActivated ? row.mName : row.mName + " (not activated)";
}

// Text laid out in columns: a few leading columns that every block repeats,
// then the columns wrapped into blocks that fit the width.
struct VGrid {
    struct VLine {
        bool mSection = false;  // a heading over the rows below: mCells[0] alone
        std::vector<std::string> mCells;
        // A heading over the columns to its right up to the next one: a block
        // that begins under it repeats it.
        bool mSpans = false;
    };
    std::size_t mFixed = 0;
    std::vector<VLine> mHeader;
    std::vector<VLine> mBody;
};

// Measures the columns over all lines, splits those after the fixed ones into blocks, then prints
// header and body once per block. With fixed columns taking 30, a width of 80 and state columns 10
// wide, each state column costs 12 with its gap, so four fit (78) and the fifth starts a new
// block.
void WriteGrid(const VGrid& grid, unsigned int width, std::ostream& out) {
    std::vector<std::size_t> widths;
    for (const auto* pLines : {&grid.mHeader, &grid.mBody}) {
        for (const VGrid::VLine& line : *pLines) {
            // A section heading runs across the whole line, so its length must not widen the first
            // column.
            if (line.mSection) {
                continue;
            }
            widths.resize(std::max(widths.size(), line.mCells.size()), 0);
            for (std::size_t c = 0; c < line.mCells.size(); ++c) {
                widths[c] = std::max(widths[c], Width(line.mCells[c]));
            }
        }
    }
    std::size_t fixedWidth = 0;
    for (std::size_t c = 0; c < grid.mFixed && c < widths.size(); ++c) {
        fixedWidth += (c == 0 ? 0 : 2) + widths[c];
    }
    // Blocks of the other columns: as many as fit, at least one each.
    std::vector<std::pair<std::size_t, std::size_t>> blocks;
    for (std::size_t c = grid.mFixed; c < widths.size();) {
        std::size_t used = fixedWidth;
        std::size_t end = c;
        // The test end == c takes a block's first column even when it is too wide; without it c
        // would not advance and the outer loop would not end. A width of 0 puts all the columns
        // into one block.
        while (end < widths.size() && (end == c || width == 0 || used + 2 + widths[end] <= width)) {
            used += 2 + widths[end];
            ++end;
        }
        blocks.emplace_back(c, end);
        c = end;
    }
    // With no columns beyond the fixed ones, an empty range still makes one block, so that the
    // fixed columns get printed.
    if (blocks.empty()) {
        blocks.emplace_back(grid.mFixed, grid.mFixed);
    }
    const auto write = [&](const VGrid::VLine& line, std::size_t first, std::size_t end) {
        if (line.mSection) {
            out << line.mCells.front() << '\n';
            return;
        }
        std::string text;
        for (std::size_t c = 0; c < line.mCells.size(); ++c) {
            if (c >= grid.mFixed && (c < first || c >= end)) {
                continue;
            }
            std::string cell = line.mCells[c];
            // A block that starts in the middle of a group has an empty first cell, so this walks
            // left to the nearest cell with text. With "A", "", "" in columns 3 to 5 and a block
            // starting at 5, it reads column 4, then 3, and stops at "A". The fixed columns are
            // not searched.
            for (std::size_t left = c; line.mSpans && c == first && cell.empty() && left > grid.mFixed; --left) {
                cell = line.mCells[left - 1];
            }
            text += (text.empty() && c == 0 ? "" : "  ") + Padded(cell, widths[c]);
        }
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        out << text << '\n';
    };
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        if (b != 0) {
            out << '\n';
        }
        for (const VGrid::VLine& line : grid.mHeader) {
            write(line, blocks[b].first, blocks[b].second);
        }
        for (const VGrid::VLine& line : grid.mBody) {
            write(line, blocks[b].first, blocks[b].second);
        }
    }
}

void WriteText(const VTable& table, const VMatrixOptions& options, std::ostream& out) {
    VGrid grid;
    if (!options.mTranspose) {
        // Columns: the key (indented under its class), the name, the request,
        // then the states.
        grid.mFixed = 3;
        VGrid::VLine groups{false, {"", "", ""}, true};
        VGrid::VLine states{false, {"Service", "Name", "Request"}};
        for (const VGroup& group : table.mGroups) {
            for (std::size_t i = 0; i < group.mStates.size(); ++i) {
                // Only a group's first state column carries its name: groups A and B with 3 and 2
                // states give "A", "", "", "B", "". WriteGrid relies on the empty cells to tell
                // where a heading still applies.
                groups.mCells.push_back(i == 0 ? group.mName : "");
                states.mCells.push_back(group.mStates[i].mName);
            }
        }
        grid.mHeader = {std::move(groups), std::move(states)};
        for (const VClass& diagClass : table.mClasses) {
            grid.mBody.push_back(VGrid::VLine{true, {diagClass.mName}});
            for (const VRow& row : diagClass.mRows) {
                VGrid::VLine line{false, {"  " + row.mKey, RowName(row), row.mRequest}};
                for (const VCell& cell : row.mCells) {
                    line.mCells.push_back(CellText(cell));
                }
                grid.mBody.push_back(std::move(line));
            }
        }
    } else {
        // Columns: the state (indented under its group), then the services.
        grid.mFixed = 1;
        VGrid::VLine keys{false, {"State"}};
        VGrid::VLine requests{false, {""}};
        std::vector<const VRow*> rows;
        for (const VClass& diagClass : table.mClasses) {
            for (const VRow& row : diagClass.mRows) {
                // This layout does not show the service's name, so the key carries the mark that
                // RowName puts on the name.
                keys.mCells.push_back(row.mKey + (row.mActivated ? "" : " (not activated)"));
                requests.mCells.push_back(row.mRequest);
                rows.push_back(&row);
            }
        }
        grid.mHeader = {std::move(keys), std::move(requests)};
        // Runs on across the groups instead of starting again at 0, since a row's cells form one
        // list: with groups of 3 and 2 states, the second group's first state is cell 3.
        std::size_t column = 0;
        for (const VGroup& group : table.mGroups) {
            grid.mBody.push_back(VGrid::VLine{true, {group.mName}});
            for (const VState& state : group.mStates) {
                VGrid::VLine line{false, {"  " + state.mName}};
                for (const VRow* pRow : rows) {
                    line.mCells.push_back(CellText(pRow->mCells[column]));
                }
                grid.mBody.push_back(std::move(line));
                ++column;
            }
        }
    }
    out << "Services of variant " << table.mVariantId << " \"" << table.mVariantName << "\"\n\n";
    WriteGrid(grid, options.mWidth, out);
    out << '\n' << kLegend << '\n';
}

// A CSV field: quoted when it holds a comma, quote or line break; one that
// begins as a spreadsheet formula would ("=", "+", "-", "@", a tab or a
// carriage return) after a "'", so that a spreadsheet shows it as text.
std::string CsvField(std::string text) {
    // The apostrophe goes in before the quoting, so that it ends up inside the quotes: =A1,"x"
    // becomes '=A1,"x" and then "'=A1,""x""".
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
        text.insert(text.begin(), '\'');
    }
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string field = "\"";
    for (const char c : text) {
        field += c == '"' ? "\"\"" : std::string(1, c);
    }
    return field + "\"";
}

// One title per state, in the order of a row's cells. The group's name goes in front because CSV
// and Markdown have a single header row, where states of two groups could otherwise share a title.
std::vector<std::string> ColumnTitles(const VTable& table) {
    std::vector<std::string> titles;
    for (const VGroup& group : table.mGroups) {
        for (const VState& state : group.mStates) {
            titles.push_back(group.mName + ": " + state.mName);
        }
    }
    return titles;
}

void WriteCsv(const VTable& table, std::ostream& out) {
    out << "Class,Service,Name,Request,Activated";
    for (const std::string& title : ColumnTitles(table)) {
        out << ',' << CsvField(title);
    }
    out << "\r\n";
    for (const VClass& diagClass : table.mClasses) {
        for (const VRow& row : diagClass.mRows) {
            out << CsvField(diagClass.mName) << ',' << CsvField(row.mKey) << ',' << CsvField(row.mName) << ','
                << CsvField(row.mRequest) << ',' << (row.mActivated ? "yes" : "no");
            for (const VCell& cell : row.mCells) {
                out << ',' << CsvField(CellText(cell));
            }
            out << "\r\n";
        }
    }
}

void WriteMarkdown(const VTable& table, std::ostream& out) {
    const std::vector<std::string> titles = ColumnTitles(table);
    out << "| Service | Name | Request |";
    for (const std::string& title : titles) {
        out << ' ' << NWebText::Markdown(title) << " |";
    }
    out << "\n|---|---|---|";
    for (std::size_t i = 0; i < titles.size(); ++i) {
        out << ":---:|";
    }
    out << '\n';
    for (const VClass& diagClass : table.mClasses) {
        // Markdown tables have no spanning cells, so a class is a row with a bold first cell and
        // empty cells for the rest, 3 plus one per state in all.
        out << "| **" << NWebText::Markdown(diagClass.mName) << "** | | |";
        for (std::size_t i = 0; i < titles.size(); ++i) {
            out << " |";
        }
        out << '\n';
        for (const VRow& row : diagClass.mRows) {
            out << "| `" << row.mKey << "` | " << NWebText::Markdown(RowName(row)) << " | "
                << (row.mRequest.empty() ? "" : "`" + row.mRequest + "`") << " |";
            for (const VCell& cell : row.mCells) {
                out << ' ' << CellText(cell) << " |";
            }
            out << '\n';
        }
    }
    out << '\n' << kLegend << '\n';
}

void WriteHtml(const VTable& table, std::ostream& out) {
    // Escaped once here, as it goes into both the page title and the heading; escaping it again
    // there would show the entities as text.
    const std::string title = "Services of variant " + Html(table.mVariantName) + " (" + Html(table.mVariantId) + ")";
    // The z-index values decide what stays on top when the table scrolls: the key column at 1, the
    // header at 2, and the header's own key cell at 3, since it lies where the two overlap.
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << title
        << "</title>\n<style>\n"
           "body { font-family: sans-serif; margin: 1.5em; color: #222; }\n"
           "table { border-collapse: collapse; }\n"
           "th, td { border: 1px solid #bbb; padding: 0.25em 0.6em; }\n"
           "thead th { background: #eef; }\n"
           "thead { position: sticky; top: 0; z-index: 2; }\n"
           "tbody th { text-align: left; background: #f4f4f4; }\n"
           ".key { position: sticky; left: 0; z-index: 1; background: #fff; }\n"
           "thead th.key { z-index: 3; background: #eef; }\n"
           "td.cell { text-align: center; white-space: nowrap; }\n"
           "td.run { color: #176b1f; } td.norun { color: #a11; background: #fbeeee; } td.move { color: #124f9c; font-weight: bold; }\n"
           "td.key, td.request { font-family: monospace; white-space: nowrap; }\n"
           "tr.inactive td { color: #888; }\n"
           "</style>\n</head>\n<body>\n<h1>"
        << title
        << "</h1>\n<table>\n<thead>\n<tr><th rowspan=\"2\" class=\"key\">Service</th><th rowspan=\"2\">Name</th><th "
           "rowspan=\"2\">Request</th>";
    for (const VGroup& group : table.mGroups) {
        out << "<th colspan=\"" << group.mStates.size() << "\">" << Html(group.mName) << "</th>";
    }
    out << "</tr>\n<tr>";
    for (const VGroup& group : table.mGroups) {
        for (const VState& state : group.mStates) {
            out << "<th>" << Html(state.mName) << "</th>";
        }
    }
    out << "</tr>\n</thead>\n";
    // The span of a class heading: three fixed columns and one per state, so groups of 3 and 2
    // states give 8.
    std::size_t columns = 3;
    for (const VGroup& group : table.mGroups) {
        columns += group.mStates.size();
    }
    for (const VClass& diagClass : table.mClasses) {
        out << "<tbody>\n<tr><th colspan=\"" << columns << "\">" << Html(diagClass.mName) << "</th></tr>\n";
        for (const VRow& row : diagClass.mRows) {
            out << "<tr" << (row.mActivated ? "" : " class=\"inactive\"") << "><td class=\"key\">" << Html(row.mKey)
                << "</td><td>" << Html(RowName(row)) << "</td><td class=\"request\">" << Html(row.mRequest) << "</td>";
            for (const VCell& cell : row.mCells) {
                // Not being allowed to run wins over having a target: a cell that reads "✗ → S" is
                // coloured as norun, not as move.
                const char* pKind = !cell.mMayRun ? "norun" : cell.pTo != nullptr ? "move" : "run";
                out << "<td class=\"cell " << pKind << "\">" << Html(CellText(cell)) << "</td>";
            }
            out << "</tr>\n";
        }
        out << "</tbody>\n";
    }
    out << "</table>\n<p>" << Html(kLegend) << "</p>\n</body>\n</html>\n";
}

using VJson = nlohmann::ordered_json;

VJson GroupsJson(const VTable& table) {
    VJson groups = VJson::array();
    for (const VGroup& group : table.mGroups) {
        VJson states = VJson::array();
        for (const VState& state : group.mStates) {
            states.push_back({{"id", state.mId}, {"name", state.mName}});
        }
        groups.push_back({{"id", group.mId}, {"name", group.mName}, {"states", std::move(states)}});
    }
    return groups;
}

VJson ServiceJson(const VTable& table, const VRow& row) {
    VJson cells = VJson::array();
    std::size_t column = 0;
    for (const VGroup& group : table.mGroups) {
        for (const VState& state : group.mStates) {
            // The counter runs through all groups while the loops supply the group and state ids,
            // so this nesting must match the one in which Build fills mCells.
            const VCell& cell = row.mCells[column++];
            VJson json = {{"group", group.mId},
                          {"state", state.mId},
                          {"mayRun", cell.mMayRun},
                          {"to", cell.pTo != nullptr ? VJson(cell.pTo->mId) : VJson(nullptr)}};
            // Unlike "to", which is null without a target, this key is left out when there is
            // nothing to list, so readers must accept its absence.
            if (!cell.mAlternatives.empty()) {
                VJson alternatives = VJson::array();
                for (const VState* pState : cell.mAlternatives) {
                    alternatives.push_back(pState->mId);
                }
                json["alternatives"] = std::move(alternatives);
            }
            cells.push_back(std::move(json));
        }
    }
    return {{"key", row.mKey},
            {"name", row.mName},
            {"request", row.mRequest},
            {"activated", row.mActivated},
            {"cells", std::move(cells)}};
}

// Indented, the whole document at once; compact, one service at a time, so
// that memory does not grow with the matrix beyond the table itself.
void WriteJson(const VTable& table, bool pretty, std::ostream& out) {
    const VJson variant = {{"id", table.mVariantId}, {"name", table.mVariantName}};
    // Both branches must give the same document apart from white space, with the same keys in the
    // same order; a key added to one is needed in the other.
    if (pretty) {
        VJson classes = VJson::array();
        for (const VClass& diagClass : table.mClasses) {
            VJson services = VJson::array();
            for (const VRow& row : diagClass.mRows) {
                services.push_back(ServiceJson(table, row));
            }
            classes.push_back({{"id", diagClass.mId}, {"name", diagClass.mName}, {"services", std::move(services)}});
        }
        const VJson json = {{"variant", variant},
                            {"stateGroups", GroupsJson(table)},
                            {"classes", std::move(classes)},
                            {"legend", kLegend}};
        out << json.dump(2) << '\n';
        return;
    }
    out << "{\"variant\":" << variant.dump() << ",\"stateGroups\":" << GroupsJson(table).dump() << ",\"classes\":[";
    for (std::size_t c = 0; c < table.mClasses.size(); ++c) {
        const VClass& diagClass = table.mClasses[c];
        out << (c == 0 ? "" : ",") << "{\"id\":" << VJson(diagClass.mId).dump()
            << ",\"name\":" << VJson(diagClass.mName).dump() << ",\"services\":[";
        for (std::size_t r = 0; r < diagClass.mRows.size(); ++r) {
            out << (r == 0 ? "" : ",") << ServiceJson(table, diagClass.mRows[r]).dump();
        }
        out << "]}";
    }
    out << "],\"legend\":" << VJson(kLegend).dump() << "}\n";
}

}  // namespace

// Works in two passes, groups and states first, then services. The cells point at elements of
// mStates, so those vectors must be complete before the first cell is made; growing one later
// could leave pointers dangling. Returning the table by move hands over the vectors' storage with
// the elements in place, so the pointers stay valid.
VTable Build(const Kelmar::VVariant& variant, const std::vector<const Kelmar::VStateGroup*>& groups,
             unsigned int language) {
    VTable table;
    table.mVariantId = Utf8(variant.Id());
    table.mVariantName = Utf8(variant.GetName(language));
    // The model's states, kept parallel to their copies: states[g][s] is the object from which
    // table.mGroups[g].mStates[s] was made.
    std::vector<std::vector<Kelmar::VState*>> states;
    for (const Kelmar::VStateGroup* pGroup : groups) {
        VGroup group{Utf8(pGroup->Id()), Utf8(pGroup->GetName(language)), {}};
        states.emplace_back();
        for (auto it = pGroup->States().Begin(); it != pGroup->States().End(); ++it) {
            group.mStates.push_back(VState{Utf8(it->Id()), Utf8(it->GetName(language))});
            states.back().push_back(it.operator->());
        }
        table.mGroups.push_back(std::move(group));
    }
    for (const auto& pClass : variant.DiagClasses()) {
        VClass diagClass{Utf8(pClass->Id()), Utf8(pClass->GetName(language)), {}};
        for (Kelmar::VDiagInstance* pInstance : variant.DiagInstances()) {
            // Matched by address, not by id or name. With classes in the outer loop and instances
            // in the inner one, a class's rows come together even if its instances are scattered
            // in the variant's list.
            if (&pInstance->DiagClassTemplate() != pClass.get()) {
                continue;
            }
            for (const auto& pService : pInstance->Services()) {
                VRow row{Utf8(pService->GetNamePaths()),
                         Utf8(pService->GetName(language)),
                         NRequestText::Of(*pService),
                         pInstance->IsActivated(),
                         {}};
                for (std::size_t g = 0; g < groups.size(); ++g) {
                    // Stays null when the service has no manager for this group. Its cells then
                    // keep their defaults, may run and no target, and show as "✓".
                    const Kelmar::VStateManager* pManager = nullptr;
                    for (const auto& pCandidate : pService->Transitions().Managers()) {
                        if (&pCandidate->StateGroup() == groups[g]) {
                            pManager = pCandidate.get();
                        }
                    }
                    // Finds the table's copy of a model state through its position: the third
                    // entry of states[g] gives mStates[2].
                    const auto shown = [&](const Kelmar::VState* pState) {
                        const auto found = std::find(states[g].begin(), states[g].end(), pState);
                        return &table.mGroups[g].mStates[static_cast<std::size_t>(found - states[g].begin())];
                    };
                    for (std::size_t s = 0; s < states[g].size(); ++s) {
                        VCell cell;
                        if (pManager != nullptr) {
                            cell.mMayRun = pManager->MayBeExecuted(*states[g][s]);
                            if (const Kelmar::VState* pTo = pManager->GetExecutiveTransition(*states[g][s])) {
                                cell.pTo = shown(pTo);
                            }
                            for (const Kelmar::VAlternativeTransition& alternative :
                                 pManager->AlternativeTransitions()) {
                                if (alternative.mpFrom == states[g][s]) {
                                    cell.mAlternatives.push_back(shown(alternative.mpTo));
                                }
                            }
                        }
                        // Added with or without a manager: a missing cell would shift the later
                        // ones under the wrong states, as the writers go by position.
                        row.mCells.push_back(std::move(cell));
                    }
                }
                diagClass.mRows.push_back(std::move(row));
            }
        }
        // A class that got no rows is dropped, so that no format prints a heading with nothing
        // under it.
        if (!diagClass.mRows.empty()) {
            table.mClasses.push_back(std::move(diagClass));
        }
    }
    return table;
}

// An arrow without a mark means that the service may run, so just the opposite case is marked: may
// not run, target S and alternative T give "✗ → S | T". Alternatives are added only behind a
// target.
std::string CellText(const VCell& cell) {
    if (cell.pTo != nullptr) {
        std::string text = std::string(cell.mMayRun ? "" : "✗ ") + "→ " + cell.pTo->mName;
        for (const VState* pState : cell.mAlternatives) {
            text += " | " + pState->mName;
        }
        return text;
    }
    return cell.mMayRun ? "✓" : "✗";
}

void Write(const VTable& table, const VMatrixOptions& options, std::ostream& out) {
    switch (options.mFormat) {
        case VMatrixOptions::VFormat::Text:
            WriteText(table, options, out);
            break;
        case VMatrixOptions::VFormat::Csv:
            WriteCsv(table, out);
            break;
        case VMatrixOptions::VFormat::Markdown:
            WriteMarkdown(table, out);
            break;
        case VMatrixOptions::VFormat::Html:
            WriteHtml(table, out);
            break;
        case VMatrixOptions::VFormat::Json:
            WriteJson(table, options.mPretty, out);
            break;
    }
    // Pushes buffered output through now, so that a write error shows in the stream's state when
    // this call returns.
    out.flush();
}

}  // namespace NMatrix
