#include "model/JsonDocument.h"

#include "model/MessageText.h"

#include <memory>
#include <tuple>
#include <unordered_set>
#include <utility>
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

    bool null() { return Add(nullptr); }
    bool boolean(bool value) { return Add(value); }
    bool number_integer(number_integer_t value) { return Add(value); }
    bool number_unsigned(number_unsigned_t value) { return Add(value); }
    bool number_float(number_float_t value, const string_t& /*text*/) { return Add(value); }
    // Strings and names are copied, not taken: the parser reuses its buffer
    // for the next token, and a taken one would have to grow anew each time.
    bool string(string_t& value) { return Add(static_cast<const string_t&>(value)); }
    bool binary(binary_t& value) { return Add(Json::binary(std::move(value))); }

    bool start_object(std::size_t /*size*/) { return Open(Json::value_t::object); }
    bool start_array(std::size_t /*size*/) { return Open(Json::value_t::array); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }

    bool key(string_t& name) {
        if (!mStack.back().NoteKey(name)) {
            mDuplicate = true;
            mDuplicatePointer = OpenPointer() + "/" + EscapePointerToken(name);
            return false;
        }
        mPendingKey = name;
        return true;
    }

    bool parse_error(std::size_t position, const std::string& /*lastToken*/, const Json::exception& error) {
        mErrorPosition = position;
        mErrorMessage = error.what();
        return false;
    }

private:
    // An open container and its place in its parent; the pointer to it is
    // spelled out only when an error needs it.
    struct VFrame {
        // Objects with more members than this look names up in a set; below,
        // a scan of the members is faster.
        static constexpr std::size_t kScanLimit = 16;

        Json* pContainer;
        std::size_t position;
        std::unique_ptr<std::unordered_set<std::string>> pKeys;

        // False when an object already has a member of that name.
        bool NoteKey(const std::string& name) {
            const Json::object_t& members = pContainer->get_ref<const Json::object_t&>();
            if (!pKeys && members.size() < kScanLimit) {
                for (const auto& member : members) {
                    if (member.first == name) {
                        return false;
                    }
                }
                return true;
            }
            if (!pKeys) {
                pKeys = std::make_unique<std::unordered_set<std::string>>();
                for (const auto& member : members) {
                    pKeys->insert(member.first);
                }
            }
            return pKeys->insert(name).second;
        }
    };

    std::string OpenPointer() const {
        std::string pointer;
        for (std::size_t i = 1; i < mStack.size(); ++i) {
            const Json& parent = *mStack[i - 1].pContainer;
            const std::size_t position = mStack[i].position;
            pointer += "/";
            if (parent.is_array()) {
                pointer += std::to_string(position);
            } else {
                const auto& members = static_cast<const Json::object_t::Container&>(
                    parent.get_ref<const Json::object_t&>());
                pointer += EscapePointerToken(members[position].first);
            }
        }
        return pointer;
    }

    // Makes a value in the open container (or as the root) from `argument`
    // and returns it with its position there. Member names were checked by
    // key(), so a member is appended without looking for its name again.
    template <class Argument>
    std::pair<Json*, std::size_t> Place(Argument&& argument) {
        if (mStack.empty()) {
            mRoot = Json(std::forward<Argument>(argument));
            return {&mRoot, 0};
        }
        Json& container = *mStack.back().pContainer;
        if (container.is_array()) {
            Json::array_t& elements = container.get_ref<Json::array_t&>();
            elements.emplace_back(std::forward<Argument>(argument));
            return {&elements.back(), elements.size() - 1};
        }
        auto& members = static_cast<Json::object_t::Container&>(container.get_ref<Json::object_t&>());
        members.emplace_back(std::piecewise_construct, std::forward_as_tuple(mPendingKey),
                             std::forward_as_tuple(std::forward<Argument>(argument)));
        return {&members.back().second, members.size() - 1};
    }

    template <class Argument>
    bool Add(Argument&& argument) {
        Place(std::forward<Argument>(argument));
        return true;
    }

    bool Open(Json::value_t type) {
        const auto [pPlaced, position] = Place(type);
        mStack.push_back(VFrame{pPlaced, position, nullptr});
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

// Line and column, 1-based, of the byte at `offset` (at most the text's end);
// the column counts characters.
void PlaceAt(std::string_view text, std::size_t offset, VParseOutcome& outcome) {
    offset = std::min(offset, text.size());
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
}

}  // namespace

VParseOutcome Parse(std::string_view text) {
    VTreeBuilder builder;
    VParseOutcome outcome;
    const bool ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
    // The parser takes a NUL byte for the end of the input and accepts what
    // stands before it; a NUL cannot be part of a valid document (inside a
    // string it is a raw control character), so one after a parsed document
    // is refused where it stands.
    const std::size_t nul = text.find('\0');
    if (ok && nul != std::string_view::npos) {
        PlaceAt(text, nul, outcome);
        outcome.message = "malformed JSON: a NUL byte after the JSON value";
        return outcome;
    }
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
    PlaceAt(text, builder.mErrorPosition == 0 ? 0 : builder.mErrorPosition - 1, outcome);
    outcome.message = "malformed JSON: " + NMessageText::Printable(Reason(builder.mErrorMessage));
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

}  // namespace Kelmar::NJsonDocument
