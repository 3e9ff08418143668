// Parses JSON text into a tree that keeps the order of object members, and
// tells where the text is wrong. Internal to the model library.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Kelmar::NJsonDocument {

using Json = nlohmann::ordered_json;

struct VParseOutcome {
    Json value;
    bool ok = false;
    // For a syntax error: where it is, 1-based; the column counts characters.
    std::size_t line = 0;
    std::size_t column = 0;
    // For a member name given twice in one object: the JSON pointer of the
    // second one; empty for syntax errors.
    std::string pointer;
    std::string message;
};

// Reads the whole text as one JSON value. Invalid UTF-8 in strings, trailing
// text and duplicate member names in an object are errors.
VParseOutcome Parse(std::string_view text);

// One reference token of a JSON pointer, with "~" and "/" escaped.
std::string EscapePointerToken(std::string_view token);

}  // namespace Kelmar::NJsonDocument
