// Splits a command line into words the way programs built with the Windows C
// runtime split theirs, so that a command line composed for Windows reaches
// the program here as the same argument vector.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace NCommandLine {

// Returns the words of `line`; the first is the program name. A line of
// nothing but blanks and tabs gives no words.
//
// The program name:
//   - begins after any leading blanks and tabs;
//   - when it begins with a double quote, it is everything up to the next
//     double quote (or the end of the line), the quotes removed; the next
//     argument starts directly behind the closing quote;
//   - otherwise it runs up to the next blank or tab, every character taken
//     literally;
//   - backslashes are never special in it.
//
// The arguments after it:
//   - are separated by runs of blanks and tabs; other characters, line breaks
//     included, are plain text;
//   - a double quote switches quoting on or off and is removed; quoted blanks
//     and tabs belong to the word, and quotes may open and close inside a
//     word: -o"/tmp/a b.png" is the one word -o/tmp/a b.png;
//   - "" gives an empty word; inside a quoted part, "" gives one literal
//     quote and quoting stays on (the rule of the current runtime; the one
//     before 2008 switched quoting off there);
//   - 2n backslashes before a quote give n backslashes, and the quote
//     switches quoting; 2n+1 backslashes before a quote give n backslashes
//     and a literal quote; backslashes not followed by a quote are plain;
//   - an unclosed quote runs to the end of the line.
//
// The line is treated as bytes; only blank, tab, quote and backslash are
// special, so UTF-8 text passes through unchanged.
std::vector<std::string> Split(std::string_view line);

}  // namespace NCommandLine
