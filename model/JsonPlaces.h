// Where the value a JSON pointer names begins in the text of a JSON
// description, for messages and findings that point a reader at its line
// and column.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "model/KelmarExport.h"

namespace Kelmar::NJsonPlaces {

// 1-based; the column counts characters (as a syntax error's does), the
// line 0 when the place is not known.
struct VJsonPlace {
    std::size_t line = 0;
    std::size_t column = 0;
};

// The place of the value each pointer names in `text`, from one walk over
// the text in time proportional to it; "/" and "" name the whole document.
// With an `occurrence` above 1, a pointer names the value of that member
// given that many times in one object (a duplicate member name). Unknown
// (line 0) for a pointer whose value the text does not hold, or when the
// text is not well-formed on the way to it.
KELMAR_API std::vector<VJsonPlace> PlacesOfPointers(std::string_view text,
                                                    const std::vector<std::string_view>& pointers,
                                                    std::size_t occurrence = 1);

// The place of the value `pointer` names or, when the text does not hold
// it, of the nearest value that contains it (a member that is missing is
// placed at its object).
KELMAR_API VJsonPlace PlaceOfPointer(std::string_view text, std::string_view pointer, std::size_t occurrence = 1);

}  // namespace Kelmar::NJsonPlaces
