// Parses JSON text into a tree that keeps the order of object members, and
// tells where the text is wrong. Internal to the model library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace Kelmar::NJsonDocument {

// The JSON library's value, for writing descriptions.
using Json = nlohmann::ordered_json;

enum class VKind : std::uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };

// One value of a parsed tree; the tree owns it and everything it refers to.
// The elements of an array and the members of an object lie next to each
// other in the order of the text; a member holds its name.
class VValue {
public:
    VKind Kind() const { return mKind; }
    bool IsString() const { return mKind == VKind::String; }
    bool IsArray() const { return mKind == VKind::Array; }
    bool IsObject() const { return mKind == VKind::Object; }
    bool IsNumber() const { return mKind == VKind::Integer || mKind == VKind::Unsigned || mKind == VKind::Float; }
    // The kind as the JSON library names it in messages: "null", "boolean",
    // "number", "string", "array" or "object".
    const char* TypeName() const;

    bool Boolean() const { return mPayload.boolean; }
    std::uint64_t Unsigned() const { return mPayload.unsignedNumber; }
    std::int64_t Integer() const { return mPayload.integer; }
    std::string_view String() const { return {mPayload.pText, mCount}; }
    // A number as the JSON library writes it.
    std::string NumberText() const;

    // The elements of an array or the members of an object.
    std::size_t size() const { return mCount; }
    const VValue* begin() const { return mPayload.pChildren; }
    const VValue* end() const { return mPayload.pChildren + mCount; }
    const VValue& operator[](std::size_t index) const { return mPayload.pChildren[index]; }
    // The first member of an object with that name, or null.
    const VValue* Find(std::string_view name) const;

    // The name of an object's member; empty for anything else.
    std::string_view Key() const { return {mpKey, mKeyLength}; }

private:
    friend class VTreeBuilder;

    union VPayload {
        bool boolean;
        std::int64_t integer;
        std::uint64_t unsignedNumber;
        double floating;
        const char* pText;
        const VValue* pChildren;
    };

    const char* mpKey = nullptr;
    VPayload mPayload{};
    // Bytes of a string, children of a container.
    std::size_t mCount = 0;
    std::uint32_t mKeyLength = 0;
    VKind mKind = VKind::Null;
};

// A parsed text: its root value and the blocks that hold every value and
// text of the tree, so the tree is made and freed in a few allocations.
class VTree {
public:
    const VValue& Root() const { return mRoot; }

private:
    friend class VTreeBuilder;
    VValue mRoot;
    std::vector<std::unique_ptr<std::byte[]>> mBlocks;
};

struct VParseOutcome {
    VTree value;
    bool ok = false;
    // For a syntax error: where it is, 1-based; the column counts characters.
    std::size_t line = 0;
    std::size_t column = 0;
    // For a member name given twice in one object (or one too long to
    // keep): the JSON pointer of that member; empty for syntax errors.
    std::string pointer;
    std::string message;
};

// Reads the whole text as one JSON value. Invalid UTF-8 in strings, trailing
// text and duplicate member names in an object are errors.
VParseOutcome Parse(std::string_view text);

// One reference token of a JSON pointer, with "~" and "/" escaped.
std::string EscapePointerToken(std::string_view token);

}  // namespace Kelmar::NJsonDocument
