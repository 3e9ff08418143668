#include "model/JsonPlaces.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/JsonDocument.h"
#include "model/TextPlace.h"
#include "platform/Unicode.h"

namespace Kelmar::NJsonPlaces {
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
    void Skip() { ++mAt; }
    // The line and column of the current position: the text before it is
    // counted once as the position moves on, never again from the start.
    VJsonPlace Place() {
        mPlace.Pass(mText, mCounted, mAt);
        mCounted = mAt;
        return VJsonPlace{mPlace.Line(), mPlace.Column()};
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

    // Passes over a number, true, false or null.
    bool SkipScalar() {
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
    std::size_t mCounted = 0;
    VTextPlace mPlace;
};

// A pointer as the walk below builds it: "" for the document.
std::string Normalized(std::string_view pointer) {
    return pointer == "/" ? std::string() : std::string(pointer);
}

}  // namespace

std::vector<VJsonPlace> PlacesOfPointers(std::string_view text, const std::vector<std::string_view>& pointers,
                                         std::size_t occurrence) {
    std::vector<VJsonPlace> places(pointers.size());
    std::unordered_map<std::string, std::vector<std::size_t>> wanted;
    for (std::size_t i = 0; i < pointers.size(); ++i) {
        wanted[Normalized(pointers[i])].push_back(i);
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    // One walk over the text, without recursion, the current value's pointer
    // kept as the walk goes.
    struct VFrame {
        bool object;
        std::size_t index;
        std::size_t pointerLength;  // of the container's own pointer
    };
    std::vector<VFrame> frames;
    std::string pointer;
    VScanner scanner(text);
    std::size_t left = pointers.size();
    // How often each wanted pointer has named a value so far: the same
    // member name twice in one object names two.
    std::unordered_map<std::string, std::size_t> seen;
    // Reads the key of the next member and makes it the pointer's last token.
    const auto member = [&]() {
        const std::optional<std::string> key = scanner.String();
        if (!key || !scanner.Take(':')) {
            return false;
        }
        pointer.resize(frames.back().pointerLength);
        pointer += "/" + NJsonDocument::EscapePointerToken(*key);
        return true;
    };
    bool expectValue = true;
    while (left > 0) {
        if (expectValue) {
            const char c = scanner.Peek();
            if (c == '\0' || c == ']' || c == '}' || c == ',' || c == ':') {
                break;
            }
            if (const auto found = wanted.find(pointer); found != wanted.end() && ++seen[pointer] == occurrence) {
                const VJsonPlace place = scanner.Place();
                for (const std::size_t i : found->second) {
                    places[i] = place;
                }
                left -= found->second.size();
                wanted.erase(found);
            }
            if (c == '{' || c == '[') {
                scanner.Skip();
                frames.push_back(VFrame{c == '{', 0, pointer.size()});
                if (scanner.Take(c == '{' ? '}' : ']')) {
                    frames.pop_back();
                    expectValue = false;
                } else if (c == '{') {
                    if (!member()) {
                        break;
                    }
                } else {
                    pointer += "/0";
                }
                continue;
            }
            if (!(c == '"' ? scanner.String().has_value() : scanner.SkipScalar())) {
                break;
            }
            expectValue = false;
            continue;
        }
        if (frames.empty()) {
            break;
        }
        VFrame& frame = frames.back();
        if (scanner.Take(',')) {
            ++frame.index;
            if (frame.object) {
                if (!member()) {
                    break;
                }
            } else {
                pointer.resize(frame.pointerLength);
                pointer += "/" + std::to_string(frame.index);
            }
            expectValue = true;
        } else if (scanner.Take(frame.object ? '}' : ']')) {
            pointer.resize(frame.pointerLength);
            frames.pop_back();
        } else {
            break;
        }
    }
    return places;
}

VJsonPlace PlaceOfPointer(std::string_view text, std::string_view pointer, std::size_t occurrence) {
    for (;;) {
        const VJsonPlace place = PlacesOfPointers(text, {pointer}, occurrence).front();
        if (place.line != 0 || pointer.empty() || pointer == "/") {
            return place;
        }
        pointer = pointer.substr(0, pointer.rfind('/'));
        occurrence = 1;
    }
}

}  // namespace Kelmar::NJsonPlaces
