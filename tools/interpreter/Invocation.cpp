#include "tools/interpreter/Invocation.h"

#include <algorithm>
#include <string_view>

namespace NInvocation {

std::optional<std::string> ExtractCommandLine(std::span<const char* const> arguments) {
    if (arguments.empty()) {
        return std::nullopt;
    }
    const std::string_view first = arguments.front();
    if (first.size() < 2 || first[0] != '/' || (first[1] != 'C' && first[1] != 'c')) {
        return std::nullopt;
    }
    if (first.size() > 2 && first[2] != ' ') {
        return std::nullopt;
    }

    // The text behind "/C " and each further argument are pieces of the
    // command line, joined by single blanks.
    std::string line;
    bool firstPiece = true;
    const auto append = [&](std::string_view piece) {
        if (!firstPiece) {
            line.push_back(' ');
        }
        line.append(piece);
        firstPiece = false;
    };
    if (first.size() > 2) {
        append(first.substr(3));
    }
    for (const char* pArgument : arguments.subspan(1)) {
        append(pArgument);
    }
    // A line that begins with a quote and holds more than two loses its first
    // quote and its last one, text behind that one kept.
    if (!line.empty() && line.front() == '"' && std::count(line.begin(), line.end(), '"') > 2) {
        line.erase(line.rfind('"'), 1);
        line.erase(0, 1);
    }
    return line;
}

}  // namespace NInvocation
