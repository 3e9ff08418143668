#include "model/JsonDocument.h"

#include "model/MessageText.h"
#include "model/TextPlace.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Kelmar::NJsonDocument {

namespace {

// Hands out memory from large blocks that the tree keeps; a block is never
// freed or moved before the tree, so what it holds stays in place.
class VArena {
public:
    explicit VArena(std::vector<std::unique_ptr<std::byte[]>>& blocks) : mBlocks(blocks) {}

    template <class T>
    T* Allocate(std::size_t count) {
        static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
        const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(mpNext) % alignof(T);
        std::size_t skip = misalignment == 0 ? 0 : alignof(T) - misalignment;
        if (count > (mLeft - std::min(skip, mLeft)) / sizeof(T)) {
            NewBlock(count * sizeof(T) + alignof(T));
            skip = 0;  // new[] aligns for every fundamental type
        }
        T* pItems = reinterpret_cast<T*>(mpNext + skip);
        mpNext += skip + count * sizeof(T);
        mLeft -= skip + count * sizeof(T);
        return pItems;
    }

private:
    // Blocks grow to kLargest, so a small text takes little memory and a
    // large one few blocks.
    static constexpr std::size_t kFirst = std::size_t{16} << 10;
    static constexpr std::size_t kLargest = std::size_t{4} << 20;

    void NewBlock(std::size_t atLeast) {
        mBlockSize = mBlocks.empty() ? kFirst : std::min(2 * mBlockSize, kLargest);
        const std::size_t size = std::max(atLeast, mBlockSize);
        mBlocks.emplace_back(new std::byte[size]);
        mpNext = mBlocks.back().get();
        mLeft = size;
    }

    std::vector<std::unique_ptr<std::byte[]>>& mBlocks;
    std::byte* mpNext = nullptr;
    std::size_t mLeft = 0;
    std::size_t mBlockSize = 0;
};

}  // namespace

// Builds the tree from the parser's events, without recursion, so nesting
// depth costs heap and never stack. The values of every open container wait
// on one stack; when the container closes they move into the arena, next to
// each other, and the container takes their place on the stack.
class VTreeBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit VTreeBuilder(VTree& tree) : mTree(tree), mArena(tree.mBlocks) {}

    bool mRefused = false;
    std::string mRefusedPointer;
    std::string mRefusedMessage;
    std::size_t mErrorPosition = 0;
    std::string mErrorMessage;

    bool null() {
        Add(VKind::Null);
        return true;
    }
    bool boolean(bool value) {
        Add(VKind::Boolean).mPayload.boolean = value;
        return true;
    }
    bool number_integer(number_integer_t value) {
        Add(VKind::Integer).mPayload.integer = value;
        return true;
    }
    bool number_unsigned(number_unsigned_t value) {
        Add(VKind::Unsigned).mPayload.unsignedNumber = value;
        return true;
    }
    bool number_float(number_float_t value, const string_t& /*text*/) {
        Add(VKind::Float).mPayload.floating = value;
        return true;
    }
    bool string(string_t& value) {
        const char* pText = Copy(value);
        VValue& added = Add(VKind::String);
        added.mPayload.pText = pText;
        added.mCount = value.size();
        return true;
    }
    // JSON text holds no binary values.
    bool binary(binary_t& /*value*/) { return false; }

    bool start_object(std::size_t /*size*/) { return Open(VKind::Object); }
    bool start_array(std::size_t /*size*/) { return Open(VKind::Array); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }

    bool key(string_t& name) {
        if (name.size() > UINT32_MAX) {
            return Refuse(name, "member name longer than " + std::to_string(UINT32_MAX) + " bytes");
        }
        if (!mFrames.back().NoteKey(name, mValues)) {
            return Refuse(name, "member name given twice in one object");
        }
        mpPendingKey = Copy(name);
        mPendingKeyLength = static_cast<std::uint32_t>(name.size());
        mFrames.back().NoteStoredKey({mpPendingKey, name.size()});
        return true;
    }

    bool parse_error(std::size_t position, const std::string& /*lastToken*/, const Json::exception& error) {
        mErrorPosition = position;
        mErrorMessage = error.what();
        return false;
    }

    // After a successful parse: the tree's root.
    void Finish() { mTree.mRoot = mValues.front(); }

private:
    // An open container: where its values start on the stack.
    struct VFrame {
        // Objects with more members than this look names up in a set; below,
        // a scan of the members is faster.
        static constexpr std::size_t kScanLimit = 16;

        std::size_t start;
        std::unique_ptr<std::unordered_set<std::string_view>> pKeys;

        // False when the open object already has a member of that name.
        bool NoteKey(std::string_view name, const std::vector<VValue>& values) {
            const std::size_t members = values.size() - start;
            if (!pKeys && members < kScanLimit) {
                for (std::size_t i = start; i < values.size(); ++i) {
                    if (values[i].Key() == name) {
                        return false;
                    }
                }
                return true;
            }
            if (!pKeys) {
                pKeys = std::make_unique<std::unordered_set<std::string_view>>();
                for (std::size_t i = start; i < values.size(); ++i) {
                    pKeys->insert(values[i].Key());
                }
            }
            return pKeys->count(name) == 0;
        }

        // The set views the stored copy, which outlives the parse.
        void NoteStoredKey(std::string_view stored) {
            if (pKeys) {
                pKeys->insert(stored);
            }
        }
    };

    bool Refuse(std::string_view name, std::string message) {
        mRefused = true;
        mRefusedPointer = OpenPointer() + "/" + EscapePointerToken(name);
        mRefusedMessage = std::move(message);
        return false;
    }

    // The pointer of the innermost open container: each container's place
    // in the one around it, its member name or its index there.
    std::string OpenPointer() const {
        std::string pointer;
        for (std::size_t i = 1; i < mFrames.size(); ++i) {
            const VValue& container = mValues[mFrames[i].start - 1];
            pointer += "/";
            if (mValues[mFrames[i - 1].start - 1].IsArray()) {
                pointer += std::to_string(mFrames[i].start - 1 - mFrames[i - 1].start);
            } else {
                pointer += EscapePointerToken(container.Key());
            }
        }
        return pointer;
    }

    const char* Copy(const std::string& text) {
        char* pCopy = mArena.Allocate<char>(text.size());
        std::copy(text.begin(), text.end(), pCopy);
        return pCopy;
    }

    // A new value in the open container (or as the root), with the member
    // name key() gave; key() has checked that name already.
    VValue& Add(VKind kind) {
        VValue& added = mValues.emplace_back();
        added.mKind = kind;
        if (!mFrames.empty() && mValues[mFrames.back().start - 1].IsObject()) {
            added.mpKey = mpPendingKey;
            added.mKeyLength = mPendingKeyLength;
        }
        return added;
    }

    bool Open(VKind kind) {
        Add(kind);
        mFrames.push_back(VFrame{mValues.size(), nullptr});
        return true;
    }

    bool Close() {
        const std::size_t start = mFrames.back().start;
        const std::size_t count = mValues.size() - start;
        VValue* pChildren = mArena.Allocate<VValue>(count);
        std::copy(mValues.begin() + static_cast<std::ptrdiff_t>(start), mValues.end(), pChildren);
        mValues.resize(start);
        VValue& container = mValues.back();
        container.mPayload.pChildren = pChildren;
        container.mCount = count;
        mFrames.pop_back();
        return true;
    }

    VTree& mTree;
    VArena mArena;
    // The values of the open containers, each container just before its own.
    std::vector<VValue> mValues;
    std::vector<VFrame> mFrames;
    const char* mpPendingKey = nullptr;
    std::uint32_t mPendingKeyLength = 0;
};

namespace {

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
    const VTextPlace place = VTextPlace::Of(text, offset);
    outcome.line = place.Line();
    outcome.column = place.Column();
}

}  // namespace

const char* VValue::TypeName() const {
    switch (mKind) {
        case VKind::Null:
            return "null";
        case VKind::Boolean:
            return "boolean";
        case VKind::Integer:
        case VKind::Unsigned:
        case VKind::Float:
            return "number";
        case VKind::String:
            return "string";
        case VKind::Array:
            return "array";
        case VKind::Object:
            return "object";
    }
    return "null";
}

std::string VValue::NumberText() const {
    switch (mKind) {
        case VKind::Integer:
            return Json(mPayload.integer).dump();
        case VKind::Unsigned:
            return Json(mPayload.unsignedNumber).dump();
        case VKind::Float:
            return Json(mPayload.floating).dump();
        default:
            return TypeName();
    }
}

const VValue* VValue::Find(std::string_view name) const {
    if (mKind != VKind::Object) {
        return nullptr;
    }
    for (const VValue& member : *this) {
        if (member.Key() == name) {
            return &member;
        }
    }
    return nullptr;
}

VParseOutcome Parse(std::string_view text) {
    VParseOutcome outcome;
    VTreeBuilder builder(outcome.value);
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
        builder.Finish();
        outcome.ok = true;
        return outcome;
    }
    if (builder.mRefused) {
        outcome.pointer = std::move(builder.mRefusedPointer);
        outcome.message = std::move(builder.mRefusedMessage);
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
