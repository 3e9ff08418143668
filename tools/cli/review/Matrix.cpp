#include "tools/cli/review/Matrix.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tools/cli/common/PrintableText.h"
#include "tools/cli/common/WebText.h"

namespace NMatrix {
namespace {

using NWebText::Html;

const char* const kLegend = "✓ may run in that state, ✗ may not run there, → S may run and changes the state to S";

std::string Utf8(std::wstring_view text) {
    return NPrintableText::Utf8(text);
}

// Characters on a terminal: code points, each taken as one column wide.
std::size_t Width(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Padded(const std::string& text, std::size_t width) {
    return text + std::string(width > Width(text) ? width - Width(text) : 0, ' ');
}

std::string RowName(const VRow& row) {
    return row.mActivated ? row.mName : row.mName + " (not activated)";
}

void WriteText(const VTable& table, std::ostream& out) {
    // Columns: the key (indented under its class), the name, then the states.
    std::size_t keyWidth = Width("Service");
    std::size_t nameWidth = Width("Name");
    for (const VClass& diagClass : table.mClasses) {
        keyWidth = std::max(keyWidth, Width(diagClass.mName));
        for (const VRow& row : diagClass.mRows) {
            keyWidth = std::max(keyWidth, 2 + Width(row.mKey));
            nameWidth = std::max(nameWidth, Width(RowName(row)));
        }
    }
    std::vector<std::size_t> widths;
    for (const VGroup& group : table.mGroups) {
        for (std::size_t i = 0; i < group.mStates.size(); ++i) {
            std::size_t width = Width(group.mStates[i].mName);
            if (i == 0) {
                width = std::max(width, Width(group.mName));
            }
            widths.push_back(width);
        }
    }
    for (const VClass& diagClass : table.mClasses) {
        for (const VRow& row : diagClass.mRows) {
            for (std::size_t i = 0; i < row.mCells.size(); ++i) {
                widths[i] = std::max(widths[i], Width(CellText(row.mCells[i])));
            }
        }
    }
    const auto line = [&](const std::string& key, const std::string& name, const std::vector<std::string>& cells) {
        std::string text = Padded(key, keyWidth) + "  " + Padded(name, nameWidth);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            text += "  " + Padded(cells[i], widths[i]);
        }
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        out << text << '\n';
    };
    out << "Services of variant " << table.mVariantId << " \"" << table.mVariantName << "\"\n\n";
    std::vector<std::string> groupLine;
    std::vector<std::string> stateLine;
    for (const VGroup& group : table.mGroups) {
        for (std::size_t i = 0; i < group.mStates.size(); ++i) {
            groupLine.push_back(i == 0 ? group.mName : "");
            stateLine.push_back(group.mStates[i].mName);
        }
    }
    line("", "", groupLine);
    line("Service", "Name", stateLine);
    for (const VClass& diagClass : table.mClasses) {
        out << diagClass.mName << '\n';
        for (const VRow& row : diagClass.mRows) {
            std::vector<std::string> cells;
            for (const VCell& cell : row.mCells) {
                cells.push_back(CellText(cell));
            }
            line("  " + row.mKey, RowName(row), cells);
        }
    }
    out << '\n' << kLegend << '\n';
}

// A CSV field: quoted when it holds a comma, quote or line break.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string field = "\"";
    for (const char c : text) {
        field += c == '"' ? "\"\"" : std::string(1, c);
    }
    return field + "\"";
}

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
    out << "Class,Service,Name,Activated";
    for (const std::string& title : ColumnTitles(table)) {
        out << ',' << CsvField(title);
    }
    out << "\r\n";
    for (const VClass& diagClass : table.mClasses) {
        for (const VRow& row : diagClass.mRows) {
            out << CsvField(diagClass.mName) << ',' << CsvField(row.mKey) << ',' << CsvField(row.mName) << ','
                << (row.mActivated ? "yes" : "no");
            for (const VCell& cell : row.mCells) {
                out << ',' << CsvField(CellText(cell));
            }
            out << "\r\n";
        }
    }
}

void WriteMarkdown(const VTable& table, std::ostream& out) {
    const std::vector<std::string> titles = ColumnTitles(table);
    out << "| Service | Name |";
    for (const std::string& title : titles) {
        out << ' ' << NWebText::Markdown(title) << " |";
    }
    out << "\n|---|---|";
    for (std::size_t i = 0; i < titles.size(); ++i) {
        out << ":---:|";
    }
    out << '\n';
    for (const VClass& diagClass : table.mClasses) {
        out << "| **" << NWebText::Markdown(diagClass.mName) << "** | |";
        for (std::size_t i = 0; i < titles.size(); ++i) {
            out << " |";
        }
        out << '\n';
        for (const VRow& row : diagClass.mRows) {
            out << "| `" << row.mKey << "` | " << NWebText::Markdown(RowName(row)) << " |";
            for (const VCell& cell : row.mCells) {
                out << ' ' << CellText(cell) << " |";
            }
            out << '\n';
        }
    }
    out << '\n' << kLegend << '\n';
}

void WriteHtml(const VTable& table, std::ostream& out) {
    const std::string title = "Services of variant " + Html(table.mVariantName) + " (" + Html(table.mVariantId) + ")";
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << title
        << "</title>\n<style>\n"
           "body { font-family: sans-serif; margin: 1.5em; color: #222; }\n"
           "table { border-collapse: collapse; }\n"
           "th, td { border: 1px solid #bbb; padding: 0.25em 0.6em; }\n"
           "thead th { background: #eef; }\n"
           "tbody th { text-align: left; background: #f4f4f4; }\n"
           "td.cell { text-align: center; white-space: nowrap; }\n"
           "td.run { color: #176b1f; } td.norun { color: #a11; background: #fbeeee; } td.move { color: #124f9c; font-weight: bold; }\n"
           "td.key { font-family: monospace; }\n"
           "tr.inactive td { color: #888; }\n"
           "</style>\n</head>\n<body>\n<h1>"
        << title << "</h1>\n<table>\n<thead>\n<tr><th rowspan=\"2\">Service</th><th rowspan=\"2\">Name</th>";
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
    std::size_t columns = 2;
    for (const VGroup& group : table.mGroups) {
        columns += group.mStates.size();
    }
    for (const VClass& diagClass : table.mClasses) {
        out << "<tbody>\n<tr><th colspan=\"" << columns << "\">" << Html(diagClass.mName) << "</th></tr>\n";
        for (const VRow& row : diagClass.mRows) {
            out << "<tr" << (row.mActivated ? "" : " class=\"inactive\"") << "><td class=\"key\">" << Html(row.mKey)
                << "</td><td>" << Html(RowName(row)) << "</td>";
            for (const VCell& cell : row.mCells) {
                const char* pKind = !cell.mMayRun ? "norun" : cell.pTo != nullptr ? "move" : "run";
                out << "<td class=\"cell " << pKind << "\">" << Html(CellText(cell)) << "</td>";
            }
            out << "</tr>\n";
        }
        out << "</tbody>\n";
    }
    out << "</table>\n<p>" << Html(kLegend) << "</p>\n</body>\n</html>\n";
}

void WriteJson(const VTable& table, std::ostream& out) {
    using VJson = nlohmann::ordered_json;
    VJson groups = VJson::array();
    for (const VGroup& group : table.mGroups) {
        VJson states = VJson::array();
        for (const VState& state : group.mStates) {
            states.push_back({{"id", state.mId}, {"name", state.mName}});
        }
        groups.push_back({{"id", group.mId}, {"name", group.mName}, {"states", std::move(states)}});
    }
    VJson classes = VJson::array();
    for (const VClass& diagClass : table.mClasses) {
        VJson services = VJson::array();
        for (const VRow& row : diagClass.mRows) {
            VJson cells = VJson::array();
            std::size_t column = 0;
            for (const VGroup& group : table.mGroups) {
                for (const VState& state : group.mStates) {
                    const VCell& cell = row.mCells[column++];
                    cells.push_back({{"group", group.mId},
                                     {"state", state.mId},
                                     {"mayRun", cell.mMayRun},
                                     {"to", cell.pTo != nullptr ? VJson(cell.pTo->mId) : VJson(nullptr)}});
                }
            }
            services.push_back(
                {{"key", row.mKey}, {"name", row.mName}, {"activated", row.mActivated}, {"cells", std::move(cells)}});
        }
        classes.push_back({{"id", diagClass.mId}, {"name", diagClass.mName}, {"services", std::move(services)}});
    }
    const VJson json = {{"variant", {{"id", table.mVariantId}, {"name", table.mVariantName}}},
                        {"stateGroups", std::move(groups)},
                        {"classes", std::move(classes)},
                        {"legend", kLegend}};
    out << json.dump(2) << '\n';
}

}  // namespace

VTable Build(const Kelmar::VVariant& variant, const std::vector<const Kelmar::VStateGroup*>& groups,
             unsigned int language) {
    VTable table;
    table.mVariantId = Utf8(variant.Id());
    table.mVariantName = Utf8(variant.GetName(language));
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
            if (&pInstance->DiagClassTemplate() != pClass.get()) {
                continue;
            }
            for (const auto& pService : pInstance->Services()) {
                VRow row{Utf8(pService->GetNamePaths()),
                         Utf8(pService->GetName(language)),
                         pInstance->IsActivated(),
                         {}};
                for (std::size_t g = 0; g < groups.size(); ++g) {
                    const Kelmar::VStateManager* pManager = nullptr;
                    for (const auto& pCandidate : pService->Transitions().Managers()) {
                        if (&pCandidate->StateGroup() == groups[g]) {
                            pManager = pCandidate.get();
                        }
                    }
                    for (std::size_t s = 0; s < states[g].size(); ++s) {
                        VCell cell;
                        if (pManager != nullptr) {
                            cell.mMayRun = pManager->MayBeExecuted(*states[g][s]);
                            if (const Kelmar::VState* pTo = pManager->GetExecutiveTransition(*states[g][s])) {
                                const auto found = std::find(states[g].begin(), states[g].end(), pTo);
                                cell.pTo =
                                    &table.mGroups[g].mStates[static_cast<std::size_t>(found - states[g].begin())];
                            }
                        }
                        row.mCells.push_back(cell);
                    }
                }
                diagClass.mRows.push_back(std::move(row));
            }
        }
        if (!diagClass.mRows.empty()) {
            table.mClasses.push_back(std::move(diagClass));
        }
    }
    return table;
}

std::string CellText(const VCell& cell) {
    if (cell.pTo != nullptr) {
        return std::string(cell.mMayRun ? "" : "✗ ") + "→ " + cell.pTo->mName;
    }
    return cell.mMayRun ? "✓" : "✗";
}

void Write(const VTable& table, VMatrixOptions::VFormat format, std::ostream& out) {
    switch (format) {
        case VMatrixOptions::VFormat::Text:
            WriteText(table, out);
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
            WriteJson(table, out);
            break;
    }
    out.flush();
}

}  // namespace NMatrix
