#include "tools/cli/review/JsonLines.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "platform/Unicode.h"

namespace NJsonLines {
namespace {

// Reads the text from a position on; every step stops at the first thing it
// does not expect.
class VScanner {
public:
    explicit VScanner(std::string_view text) : mText(text) {}

    void SkipBlanks() {
        while (mAt < mText.size() &&
               (mText[mAt] == ' ' || mText[mAt] == '\t' || mText[mAt] == '\n' || mText[mAt] == '\r')) {
            ++mAt;
        }
    }
    bool Take(char c) {
        SkipBlanks();
        if (mAt < mText.size() && mText[mAt] == c) {
            ++mAt;
            return true;
        }
        return false;
    }
    char Peek() {
        SkipBlanks();
        return mAt < mText.size() ? mText[mAt] : '\0';
    }
    std::size_t Line() const {
        return 1 + static_cast<std::size_t>(
                       std::count(mText.begin(), mText.begin() + static_cast<std::ptrdiff_t>(mAt), '\n'));
    }

    // A string's value in UTF-8, its escapes decoded (\u escapes, surrogate
    // pairs too, as UTF-16 units).
    std::optional<std::string> String() {
        if (!Take('"')) {
            return std::nullopt;
        }
        std::string value;
        std::wstring units;  // \u escapes not yet added to the value
        while (mAt < mText.size() && mText[mAt] != '"') {
            const char c = mText[mAt++];
            if (c == '\\' && mAt < mText.size() && mText[mAt] == 'u') {
                ++mAt;
                const std::optional<unsigned int> unit = Hex4();
                if (!unit) {
                    return std::nullopt;
                }
                units += static_cast<wchar_t>(*unit);
                continue;
            }
            value += NPlatform::Utf8FromWide(units);
            units.clear();
            if (c != '\\') {
                value += c;
                continue;
            }
            if (mAt >= mText.size()) {
                return std::nullopt;
            }
            const char escape = mText[mAt++];
            const std::string_view simple = "\"\\/bfnrt";
            const std::string_view meaning = "\"\\/\b\f\n\r\t";
            const std::size_t found = simple.find(escape);
            if (found == std::string_view::npos) {
                return std::nullopt;
            }
            value += meaning[found];
        }
        value += NPlatform::Utf8FromWide(units);
        if (!Take('"')) {
            return std::nullopt;
        }
        return value;
    }

    // Passes over one value of any kind.
    bool SkipValue() {
        const char c = Peek();
        if (c == '"') {
            return String().has_value();
        }
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++mAt;
            if (Take(close)) {
                return true;
            }
            do {
                if (c == '{' && (!String() || !Take(':'))) {
                    return false;
                }
                if (!SkipValue()) {
                    return false;
                }
            } while (Take(','));
            return Take(close);
        }
        const std::size_t start = mAt;
        while (mAt < mText.size() && std::string_view(",]} \t\r\n").find(mText[mAt]) == std::string_view::npos) {
            ++mAt;
        }
        return mAt > start;
    }

private:
    std::optional<unsigned int> Hex4() {
        unsigned int value = 0;
        const std::string_view digits = mText.substr(mAt, 4);
        const auto [pStop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        if (digits.size() != 4 || error != std::errc() || pStop != digits.data() + 4) {
            return std::nullopt;
        }
        mAt += 4;
        return value;
    }

    std::string_view mText;
    std::size_t mAt = 0;
};

// The pointer's reference tokens, "~1" and "~0" undone.
std::vector<std::string> Tokens(std::string_view pointer) {
    std::vector<std::string> tokens;
    if (pointer.empty() || pointer == "/") {
        return tokens;
    }
    std::size_t start = 1;
    while (start <= pointer.size()) {
        const std::size_t end = std::min(pointer.find('/', start), pointer.size());
        std::string token;
        for (std::size_t i = start; i < end; ++i) {
            if (pointer[i] == '~' && i + 1 < end) {
                token += pointer[i + 1] == '1' ? '/' : '~';
                ++i;
            } else {
                token += pointer[i];
            }
        }
        tokens.push_back(std::move(token));
        start = end + 1;
    }
    return tokens;
}

}  // namespace

std::optional<std::size_t> LineOfPointer(std::string_view text, std::string_view pointer) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    VScanner scanner(text);
    for (const std::string& token : Tokens(pointer)) {
        if (scanner.Take('{')) {
            bool found = false;
            while (!found) {
                const std::optional<std::string> key = scanner.String();
                if (!key || !scanner.Take(':')) {
                    return std::nullopt;
                }
                found = *key == token;
                if (!found && (!scanner.SkipValue() || !scanner.Take(','))) {
                    return std::nullopt;
                }
            }
        } else if (scanner.Take('[')) {
            std::size_t index = 0;
            const auto [pStop, error] = std::from_chars(token.data(), token.data() + token.size(), index);
            if (token.empty() || error != std::errc() || pStop != token.data() + token.size()) {
                return std::nullopt;
            }
            for (std::size_t i = 0; i < index; ++i) {
                if (!scanner.SkipValue() || !scanner.Take(',')) {
                    return std::nullopt;
                }
            }
        } else {
            return std::nullopt;
        }
    }
    const char next = scanner.Peek();
    if (next == '\0' || next == ']' || next == '}' || next == ',') {
        return std::nullopt;
    }
    return scanner.Line();
}

}  // namespace NJsonLines
