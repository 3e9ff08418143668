#include "model/JsonDocument.h"

#include <set>
#include <vector>

namespace Kelmar::NJsonDocument {

namespace {

// Builds the tree from the parser's events, without recursion, so nesting
// depth costs heap and never stack.
class VTreeBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    Json mRoot;
    bool mDuplicate = false;
    std::string mDuplicatePointer;
    std::size_t mErrorPosition = 0;
    std::string mErrorMessage;

    bool null() { return Add(Json(nullptr)); }
    bool boolean(bool value) { return Add(Json(value)); }
    bool number_integer(number_integer_t value) { return Add(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return Add(Json(value)); }
    bool number_float(number_float_t value, const string_t& /*text*/) { return Add(Json(value)); }
    bool string(string_t& value) { return Add(Json(std::move(value))); }
    bool binary(binary_t& value) { return Add(Json::binary(std::move(value))); }

    bool start_object(std::size_t /*size*/) { return Open(Json::object()); }
    bool start_array(std::size_t /*size*/) { return Open(Json::array()); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }

    bool key(string_t& name) {
        VFrame& frame = mStack.back();
        if (!frame.keys.insert(name).second) {
            mDuplicate = true;
            mDuplicatePointer = OpenPointer() + "/" + EscapePointerToken(name);
            return false;
        }
        mPendingKey = std::move(name);
        return true;
    }

    bool parse_error(std::size_t position, const std::string& /*lastToken*/, const Json::exception& error) {
        mErrorPosition = position;
        mErrorMessage = error.what();
        return false;
    }

private:
    // Each open container remembers only the last step of its pointer, so
    // deep nesting costs memory in proportion to the depth.
    struct VFrame {
        Json* pContainer;
        std::string token;
        std::set<std::string> keys;
    };

    std::string OpenPointer() const {
        std::string pointer;
        for (std::size_t i = 1; i < mStack.size(); ++i) {
            pointer += "/" + mStack[i].token;
        }
        return pointer;
    }

    // Places a value in the open container (or as the root) and returns it
    // with the last step of the pointer that names it.
    std::pair<Json*, std::string> Place(Json value) {
        if (mStack.empty()) {
            mRoot = std::move(value);
            return {&mRoot, ""};
        }
        Json& container = *mStack.back().pContainer;
        if (container.is_array()) {
            std::string token = std::to_string(container.size());
            container.push_back(std::move(value));
            return {&container.back(), std::move(token)};
        }
        Json& slot = container[mPendingKey];
        slot = std::move(value);
        return {&slot, EscapePointerToken(mPendingKey)};
    }

    bool Add(Json value) {
        Place(std::move(value));
        return true;
    }

    bool Open(Json container) {
        auto [pPlaced, token] = Place(std::move(container));
        mStack.push_back(VFrame{pPlaced, std::move(token), {}});
        return true;
    }

    bool Close() {
        mStack.pop_back();
        return true;
    }

    std::vector<VFrame> mStack;
    std::string mPendingKey;
};

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The text after nlohmann's "[json.exception...] parse error at line L,
// column C: " prefix; we give our own place.
std::string Reason(const std::string& what) {
    const std::size_t parseError = what.find("parse error");
    const std::size_t colon = what.find(": ", parseError == std::string::npos ? 0 : parseError);
    return colon == std::string::npos ? what : what.substr(colon + 2);
}

}  // namespace

VParseOutcome Parse(std::string_view text) {
    VTreeBuilder builder;
    VParseOutcome outcome;
    const bool ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
    if (ok) {
        outcome.value = std::move(builder.mRoot);
        outcome.ok = true;
        return outcome;
    }
    if (builder.mDuplicate) {
        outcome.pointer = std::move(builder.mDuplicatePointer);
        outcome.message = "member name given twice in one object";
        return outcome;
    }
    // The parser names the offending byte by its 1-based position; at the end
    // of the text that is one past the last byte.
    const std::size_t offset = std::min(builder.mErrorPosition == 0 ? 0 : builder.mErrorPosition - 1, text.size());
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            ++line;
            column = 1;
        } else if (!IsContinuation(byte)) {
            ++column;
        }
    }
    outcome.line = line;
    outcome.column = column;
    outcome.message = "malformed JSON: " + Printable(Reason(builder.mErrorMessage));
    return outcome;
}

std::string EscapePointerToken(std::string_view token) {
    std::string escaped;
    escaped.reserve(token.size());
    for (char c : token) {
        if (c == '~') {
            escaped += "~0";
        } else if (c == '/') {
            escaped += "~1";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string Printable(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        if (lead >= 0x20 && lead < 0x7F) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
        }
        bool wellFormed = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; wellFormed && k < length; ++k) {
            wellFormed = IsContinuation(static_cast<unsigned char>(text[i + k]));
        }
        if (wellFormed && length >= 3) {
            // Reject overlong forms, surrogates and values above U+10FFFF.
            const auto second = static_cast<unsigned char>(text[i + 1]);
            wellFormed = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second >= 0xA0) &&
                         !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90);
        }
        if (wellFormed) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\\x";
            out += kDigits[lead >> 4];
            out += kDigits[lead & 0x0F];
            ++i;
        }
    }
    return out;
}

}  // namespace Kelmar::NJsonDocument
