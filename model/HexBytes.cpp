/*
 * Turns hex text into bytes in one left-to-right pass that stops at the first fault, so bytes
 * already gathered are dropped and only the message comes back.
 */
#include "model/HexBytes.h"

namespace Kelmar::NHexBytes {

namespace {

// Returns -1 for a non-digit, so callers test the sign before using the value.
int Digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> Parse(std::string_view text, std::string& problem) {
    std::vector<std::uint8_t> bytes;
    if (text.empty()) {
        problem = "must hold at least one byte";
        return std::nullopt;
    }
    std::size_t i = 0;
    while (i < text.size()) {
        if (i + 1 >= text.size() || Digit(text[i]) < 0 || Digit(text[i + 1]) < 0) {
            // Tells a lone digit from a wrong character: "1 03" gives the first message, "1G" the
            // second, both at character 1.
            const bool odd = i + 1 >= text.size() || text[i + 1] == ' ';
            problem = odd && Digit(text[i]) >= 0
                          ? "a byte needs two hex digits (at character " + std::to_string(i + 1) + ")"
                          : "expected two hex digits at character " + std::to_string(i + 1) + ", such as \"10 03\"";
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(Digit(text[i]) * 16 + Digit(text[i + 1])));
        i += 2;
        // Skips a single blank; a second one fails the digit test on the next round.
        if (i < text.size() && text[i] == ' ') {
            ++i;
            if (i == text.size()) {
                problem = "ends with a blank";
                return std::nullopt;
            }
        }
    }
    return bytes;
}

}  // namespace Kelmar::NHexBytes
