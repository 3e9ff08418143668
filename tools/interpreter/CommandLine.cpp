/*
 * Cuts a line into words in one pass from left to right. Split skips blanks, hands the position to
 * a reader and goes on from the position it returns. The program name has a reader of its own
 * because backslashes and inner quotes mean nothing special there.
 */
#include "tools/interpreter/CommandLine.h"

#include <cstddef>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::size_t SkipBlanks(std::string_view line, std::size_t pos) {
    while (pos < line.size() && IsBlank(line[pos])) {
        ++pos;
    }
    return pos;
}

// Reads the program name starting at `pos`; returns the position behind it.
std::size_t ReadProgramName(std::string_view line, std::size_t pos, std::string& name) {
    // Split calls this only with `pos` before the end of the line, so line[pos] exists.
    if (line[pos] == '"') {
        const std::size_t close = line.find('"', pos + 1);
        const std::size_t end = close == std::string_view::npos ? line.size() : close;
        name.assign(line.substr(pos + 1, end - pos - 1));
        return close == std::string_view::npos ? line.size() : close + 1;
    }
    std::size_t end = pos;
    while (end < line.size() && !IsBlank(line[end])) {
        ++end;
    }
    name.assign(line.substr(pos, end - pos));
    return end;
}

// Reads one argument starting at `pos` (not a blank); returns the position
// behind it.
std::size_t ReadArgument(std::string_view line, std::size_t pos, std::string& word) {
    bool quoted = false;
    while (pos < line.size()) {
        // The run is counted before anything is written, since the character behind it decides its
        // meaning: three backslashes and a quote give 3 / 2 = 1 backslash and, 3 being odd, a
        // literal quote.
        std::size_t backslashes = 0;
        while (pos < line.size() && line[pos] == '\\') {
            ++backslashes;
            ++pos;
        }
        if (pos < line.size() && line[pos] == '"') {
            word.append(backslashes / 2, '\\');
            if (backslashes % 2 == 1) {
                word.push_back('"');
            } else if (quoted && pos + 1 < line.size() && line[pos + 1] == '"') {
                word.push_back('"');
                ++pos;
            } else {
                quoted = !quoted;
            }
            ++pos;
            continue;
        }
        word.append(backslashes, '\\');
        // Tested after the run is appended, so backslashes that end the line or the word are kept.
        if (pos == line.size() || (!quoted && IsBlank(line[pos]))) {
            break;
        }
        word.push_back(line[pos]);
        ++pos;
    }
    return pos;
}

}  // namespace

namespace NCommandLine {

std::vector<std::string> Split(std::string_view line) {
    std::vector<std::string> words;
    std::size_t pos = SkipBlanks(line, 0);
    if (pos == line.size()) {
        return words;
    }
    pos = ReadProgramName(line, pos, words.emplace_back());
    for (;;) {
        pos = SkipBlanks(line, pos);
        if (pos == line.size()) {
            break;
        }
        // The word is added before it is read, so "" leaves an empty one.
        pos = ReadArgument(line, pos, words.emplace_back());
    }
    return words;
}

}  // namespace NCommandLine
