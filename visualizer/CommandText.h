// What the component lets into the command lines it composes. The lumivar
// command checks its options with the same rules, so that it refuses as a
// usage error (exit status 2) exactly what the component would refuse to
// render. Header-only: the command links the component's shared library,
// which exports the visualizer interface alone.
#pragma once

#include <algorithm>
#include <string_view>

namespace NCommandText {

// A path goes into a command line between double quotes, which an
// interpreter splits into words: a quote or a line break inside it would end
// the quoting and add words of its own, and a backslash at its end would
// escape the closing quote. The Windows interpreter expands %NAME% even
// between quotes, and has no escape for a percent sign there.
template <typename Char>
constexpr bool FitsBetweenQuotes(std::basic_string_view<Char> text) {
    return std::none_of(text.begin(), text.end(),
                        [](Char unit) {
                            return unit == Char('"') || unit == Char('%') || unit == Char('\r') || unit == Char('\n');
                        }) &&
           (text.empty() || text.back() != Char('\\'));
}

// Layout tool format names, such as png, svg or png:cairo:gd: ASCII letters,
// digits and ':' '_' '-' '.', at least one.
template <typename Char>
constexpr bool IsFormatName(std::basic_string_view<Char> format) {
    return !format.empty() && std::all_of(format.begin(), format.end(), [](Char unit) {
        return (unit >= Char('a') && unit <= Char('z')) || (unit >= Char('A') && unit <= Char('Z')) ||
               (unit >= Char('0') && unit <= Char('9')) || unit == Char(':') || unit == Char('_') ||
               unit == Char('-') || unit == Char('.');
    });
}

}  // namespace NCommandText
