#include "Util/TextConv.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Util/Assert.h"
#include "platform/CodeUnits.h"
#include "platform/Win32.h"
#include "standins/buffers/NBuffers.h"

namespace {

constexpr unsigned mCodePageCp1252 = 1252;
constexpr std::size_t mClassTableSize = 0x10000;

// The provider every conversion borrows from; not owned.
IBuffers* mpBuffers = nullptr;

// Windows-1252 class of every UTF-16 code unit, filled on first use.
int mClassTable[mClassTableSize];
bool mClassTableBuilt = false;

void BuildClassTable() {
    for (std::size_t unit = 0; unit < mClassTableSize; ++unit) {
        if (unit <= 0x7F || (unit >= 0xA0 && unit <= 0xFF)) {
            mClassTable[unit] = Cp1252Direct;
        } else if (unit <= 0x9F) {
            mClassTable[unit] = Cp1252Special;
        } else {
            mClassTable[unit] = Cp1252Unmapped;
        }
    }
    // The characters Windows-1252 places at bytes 0x80..0x9F; the positions
    // it leaves undefined add none.
    for (char16_t character : NCodeUnits::kCp1252High) {
        if (NCodeUnits::IsCp1252Character(character)) {
            mClassTable[static_cast<std::size_t>(character)] = Cp1252Special;
        }
    }
    mClassTableBuilt = true;
}

// The class of one unit. wchar_t may be wider than 16 bits (and signed);
// anything outside 0..0xFFFF is not a UTF-16 unit and has no Windows-1252 byte.
int ClassOf(wchar_t unit) {
    const auto value = static_cast<std::uint32_t>(unit);
    if (value >= mClassTableSize) {
        return Cp1252Unmapped;
    }
    return mClassTable[value];
}

// A narrow conversion of the pieces one after the other, in the scratch
// buffer, with room for `bytesPerUnit` bytes for each unit. Texts whose sizes
// do not fit the platform's int counts cannot be converted and give the empty
// string, like any failure. Every piece still to come has room behind the ones
// written, so no conversion is ever given a capacity of 0 (which would only
// ask for the size).
std::string_view WideToNarrow(unsigned codePage, std::initializer_list<std::wstring_view> pieces,
                              std::size_t bytesPerUnit) {
    LUMIVAR_ASSERT(mpBuffers);

    std::size_t units = 0;
    for (std::wstring_view piece : pieces) {
        if (piece.size() > static_cast<std::size_t>(INT_MAX) / bytesPerUnit - units) {
            return std::string_view();
        }
        units += piece.size();
    }
    const std::size_t capacity = units * bytesPerUnit;
    char* const pOut = mpBuffers->GetNarrowBuffer(capacity);
    if (pOut == nullptr) {
        return std::string_view();
    }
    std::size_t written = 0;
    for (std::wstring_view piece : pieces) {
        if (piece.empty()) {
            continue;
        }
        const int count = WideCharToMultiByte(codePage, 0, piece.data(), static_cast<int>(piece.size()), pOut + written,
                                              static_cast<int>(capacity - written), nullptr, nullptr);
        if (count <= 0) {
            return std::string_view();
        }
        written += static_cast<std::size_t>(count);
    }
    return std::string_view(pOut, written);
}

// Three bytes are the most one UTF-16 unit needs; a surrogate pair needs four for two.
constexpr std::size_t mUtf8BytesPerUnit = 3;

}  // namespace

void SetTextConvBuffers(IBuffers& buffers) {
    mpBuffers = &buffers;
}

int ConvertToWide(unsigned codePage, const char* pString, int length, wchar_t** ppResult, int capacity) {
    LUMIVAR_ASSERT(pString);
    LUMIVAR_ASSERT(mpBuffers);

    *ppResult = mpBuffers->GetWideBuffer(static_cast<std::size_t>(capacity));
    if (*ppResult == nullptr) {
        return 0;
    }
    const int written = MultiByteToWideChar(codePage, 0, pString, length, *ppResult, capacity);
    if (written > 0) {
        return written;
    }
    *ppResult = nullptr;
    return 0;
}

int ConvertToNarrow(unsigned codePage, const wchar_t* pWideString, int length, char** ppResult, int capacity) {
    LUMIVAR_ASSERT(pWideString);
    LUMIVAR_ASSERT(mpBuffers);

    *ppResult = mpBuffers->GetNarrowBuffer(static_cast<std::size_t>(capacity));
    if (*ppResult == nullptr) {
        return 0;
    }
    const int written = WideCharToMultiByte(codePage, 0, pWideString, length, *ppResult, capacity, nullptr, nullptr);
    if (written > 0) {
        return written;
    }
    *ppResult = nullptr;
    return 0;
}

const wchar_t* Utf8ToWide(const char* pUTF8String) {
    LUMIVAR_ASSERT(pUTF8String);

    // The terminating NUL is converted too, so the wide text ends in one.
    // UTF-8 never yields more UTF-16 units than bytes.
    const std::size_t bytes = std::strlen(pUTF8String) + 1;
    if (bytes > static_cast<std::size_t>(INT_MAX)) {
        return nullptr;
    }
    const int length = static_cast<int>(bytes);
    wchar_t* pResult = nullptr;
    ConvertToWide(CP_UTF8, pUTF8String, length, &pResult, length);
    return pResult;
}

int ClassifyForCp1252(const wchar_t* pText) {
    if (!mClassTableBuilt) {
        BuildClassTable();
    }
    int result = Cp1252Direct;
    for (const wchar_t* pUnit = pText; *pUnit != L'\0'; ++pUnit) {
        const int unitClass = ClassOf(*pUnit);
        if (unitClass == Cp1252Unmapped) {
            return Cp1252Unmapped;
        }
        if (unitClass == Cp1252Special) {
            result = Cp1252Special;
        }
    }
    return result;
}

std::string WideToCp1252(std::wstring text) {
    return std::string(WideToNarrow(mCodePageCp1252, {text}, 1));
}

std::string WideToUtf8(std::wstring text) {
    return std::string(WideToNarrow(CP_UTF8, {text}, mUtf8BytesPerUnit));
}

std::string_view WideToUtf8InScratch(std::initializer_list<std::wstring_view> pieces) {
    return WideToNarrow(CP_UTF8, pieces, mUtf8BytesPerUnit);
}
