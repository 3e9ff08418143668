#include "tools/interpreter/Invocation.h"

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
    return line;
}

}  // namespace NInvocation
