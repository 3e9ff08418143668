/*
 * Looks up the place of each pointer's value in the text and keeps just the line numbers, in the
 * order returned.
 */
#include "tools/cli/review/JsonLines.h"

#include "model/JsonPlaces.h"

namespace NJsonLines {

std::vector<std::size_t> LinesOfPointers(std::string_view text, const std::vector<std::string_view>& pointers) {
    std::vector<std::size_t> lines;
    for (const Kelmar::NJsonPlaces::VJsonPlace& place : Kelmar::NJsonPlaces::PlacesOfPointers(text, pointers)) {
        lines.push_back(place.line);
    }
    return lines;
}

}  // namespace NJsonLines
