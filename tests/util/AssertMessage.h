// Matches the standard-error text of a failed LUMIVAR_ASSERT:
// "Assertion failed: <expression>, file <path>, line <number>" and a line end.
#pragma once

#include <gmock/gmock.h>

#include <cstddef>
#include <string>

namespace NTestAssert {

// Whether `output` holds the message for `expression` from a file whose path
// ends in the file name `fileName`, at `line` (any line when empty).
inline bool HoldsMessage(const std::string& output, const std::string& expression, const std::string& fileName,
                         const std::string& line) {
    const std::string head = "Assertion failed: " + expression + ", file ";
    const std::string lineMark = ", line ";
    for (std::size_t start = output.find(head); start != std::string::npos; start = output.find(head, start + 1)) {
        const std::size_t fileStart = start + head.size();
        const std::size_t fileEnd = output.find(lineMark, fileStart);
        const std::size_t lineEnd = output.find('\n', fileStart);
        if (fileEnd == std::string::npos || lineEnd == std::string::npos || fileEnd > lineEnd) {
            continue;
        }
        const std::string file = output.substr(fileStart, fileEnd - fileStart);
        const bool fileMatches =
            file == fileName ||
            (file.size() > fileName.size() &&
             file.compare(file.size() - fileName.size(), fileName.size(), fileName) == 0 &&
             (file[file.size() - fileName.size() - 1] == '/' || file[file.size() - fileName.size() - 1] == '\\'));
        const std::string number = output.substr(fileEnd + lineMark.size(), lineEnd - fileEnd - lineMark.size());
        const bool numberMatches = !number.empty() && number.find_first_not_of("0123456789") == std::string::npos &&
                                   number[0] != '0' && (line.empty() || number == line);
        if (fileMatches && numberMatches) {
            return true;
        }
    }
    return false;
}

MATCHER_P3(HasAssertionMessage, expression, fileName, line,
           "holds \"Assertion failed: " + std::string(expression) + ", file .../" + std::string(fileName) + ", line " +
               (std::string(line).empty() ? std::string("<n>") : std::string(line)) + "\"") {
    return HoldsMessage(arg, expression, fileName, line);
}

}  // namespace NTestAssert
