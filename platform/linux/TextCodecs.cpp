// Text codecs of the Linux platform layer: UTF-8, UTF-16 and Windows-1252,
// behind the code-page conversions of Win32.h and file-system paths.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <string>

#include "platform/CodeUnits.h"
#include "platform/WidePath.h"
#include "platform/Win32.h"
#include "platform/linux/Linux.h"

namespace {

using NCodeUnits::kCp1252High;
using NCodeUnits::kReplacement;

// The most units a conversion result may have: results are counted in int.
constexpr std::size_t kMaxResultUnits = static_cast<std::size_t>(INT_MAX);

wchar_t Cp1252ToUnit(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) {
        return static_cast<wchar_t>(kCp1252High[byte - 0x80]);
    }
    return static_cast<wchar_t>(byte);
}

// The Windows-1252 byte of a UTF-16 unit, or -1 when it has none.
int UnitToCp1252(std::uint32_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
        return static_cast<int>(unit);
    }
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == unit) {
            return 0x80 + i;
        }
    }
    return -1;
}

// Decodes UTF-8 into code points. Each maximal subpart of an ill-formed
// sequence becomes one U+FFFD (Unicode's recommended practice, which Windows
// follows): a lead byte with the continuation bytes that fit it so far, or a
// single byte that cannot start a sequence. `emit(char32_t)` returns false to
// stop; DecodeUtf8 then returns false. `pSawInvalid`, when given, is set when
// any replacement was made.
template <typename Emit>
bool DecodeUtf8(const unsigned char* p, std::size_t n, Emit&& emit, bool* pSawInvalid = nullptr) {
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            if (!emit(static_cast<char32_t>(lead))) {
                return false;
            }
            ++i;
            continue;
        }
        int need = 0;
        char32_t cp = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            cp = lead & 0x0F;
            if (lead == 0xE0) {
                lo = 0xA0;  // no overlong forms
            } else if (lead == 0xED) {
                hi = 0x9F;  // no surrogates
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            cp = lead & 0x07;
            if (lead == 0xF0) {
                lo = 0x90;  // no overlong forms
            } else if (lead == 0xF4) {
                hi = 0x8F;  // nothing above U+10FFFF
            }
        } else {
            // 0x80..0xC1 and 0xF5..0xFF never start a sequence.
            if (pSawInvalid) {
                *pSawInvalid = true;
            }
            if (!emit(kReplacement)) {
                return false;
            }
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        int got = 0;
        while (got < need && j < n && p[j] >= lo && p[j] <= hi) {
            cp = (cp << 6) | (p[j] & 0x3F);
            lo = 0x80;
            hi = 0xBF;
            ++got;
            ++j;
        }
        if (got < need) {
            cp = kReplacement;
            if (pSawInvalid) {
                *pSawInvalid = true;
            }
        }
        if (!emit(cp)) {
            return false;
        }
        i = j;  // a failed sequence resumes at the byte that broke it
    }
    return true;
}

// Decodes UTF-16 units into code points; an unpaired surrogate or a unit
// above 0xFFFF becomes U+FFFD.
template <typename Emit>
bool DecodeUtf16(const wchar_t* p, std::size_t n, Emit&& emit, bool* pSawInvalid = nullptr) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto unit = static_cast<std::uint32_t>(p[i]);
        char32_t cp = kReplacement;
        if (unit > 0xFFFF || NCodeUnits::IsLowSurrogate(unit)) {
            // invalid: stays U+FFFD
        } else if (NCodeUnits::IsHighSurrogate(unit)) {
            if (i + 1 < n) {
                const auto next = static_cast<std::uint32_t>(p[i + 1]);
                if (NCodeUnits::IsLowSurrogate(next)) {
                    cp = NCodeUnits::CombineSurrogates(unit, next);
                    ++i;
                }
            }
        } else {
            cp = unit;
        }
        if (cp == kReplacement && unit != 0xFFFD && pSawInvalid) {
            *pSawInvalid = true;
        }
        if (!emit(cp)) {
            return false;
        }
    }
    return true;
}

// Output of a conversion: writes into a caller's buffer of `capacity` units,
// or only counts when the capacity is 0. Never writes past the buffer; Put
// returns false when the buffer is full or the count would leave int.
template <typename T>
class VOutput {
public:
    VOutput(T* pData, int capacity) : mpData(pData), mCapacity(static_cast<std::size_t>(capacity)) {}

    bool Put(T value) {
        if (mCount >= kMaxResultUnits) {
            return false;
        }
        if (mCapacity != 0) {
            if (mCount >= mCapacity) {
                return false;
            }
            mpData[mCount] = value;
        }
        ++mCount;
        return true;
    }

    // Puts each of `n` units, each converted to T; as n calls of Put.
    template <typename U>
    bool PutAll(const U* p, std::size_t n) {
        if (n > kMaxResultUnits - mCount) {
            return false;
        }
        if (mCapacity != 0) {
            if (n > mCapacity - mCount) {
                return false;
            }
            // Through a local pointer: a store through the member, when T is
            // char, might change the members themselves, so the compiler would
            // reload them for every unit and copy one unit at a time.
            T* const pTo = mpData + mCount;
            for (std::size_t i = 0; i < n; ++i) {
                pTo[i] = static_cast<T>(p[i]);
            }
        }
        mCount += n;
        return true;
    }

    int Count() const { return static_cast<int>(mCount); }

private:
    T* mpData;
    std::size_t mCapacity;
    std::size_t mCount = 0;
};

template <typename Out>
bool PutUtf16(Out& out, char32_t cp) {
    return NCodeUnits::PutUtf16(cp, [&out](char16_t unit) { return out.Put(static_cast<wchar_t>(unit)); });
}

template <typename Out>
bool PutUtf8(Out& out, char32_t cp) {
    if (cp < 0x80) {
        return out.Put(static_cast<char>(cp));
    }
    if (cp < 0x800) {
        return out.Put(static_cast<char>(0xC0 | (cp >> 6))) && out.Put(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    if (cp < 0x10000) {
        return out.Put(static_cast<char>(0xE0 | (cp >> 12))) && out.Put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F))) &&
               out.Put(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return out.Put(static_cast<char>(0xF0 | (cp >> 18))) && out.Put(static_cast<char>(0x80 | ((cp >> 12) & 0x3F))) &&
           out.Put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F))) && out.Put(static_cast<char>(0x80 | (cp & 0x3F)));
}

// The end of the run of ASCII units (below 0x80) that begins at `from`, and
// of the run of other units. A surrogate pair, or a UTF-8 sequence, lies
// within one run of other units, so each run converts on its own.
template <typename U>
std::size_t AsciiRun(const U* p, std::size_t from, std::size_t n) {
    // Whole blocks first, with a loop of fixed length and no early exit that
    // the compiler turns into vector instructions; the rest unit by unit.
    constexpr std::size_t kBlock = 32;
    while (n - from >= kBlock) {
        std::uint32_t any = 0;
        for (std::size_t i = 0; i < kBlock; ++i) {
            any |= static_cast<std::uint32_t>(p[from + i]);
        }
        if (any >= 0x80) {
            break;
        }
        from += kBlock;
    }
    while (from < n && static_cast<std::uint32_t>(p[from]) < 0x80) {
        ++from;
    }
    return from;
}

template <typename U>
std::size_t NonAsciiRun(const U* p, std::size_t from, std::size_t n) {
    while (from < n && static_cast<std::uint32_t>(p[from]) >= 0x80) {
        ++from;
    }
    return from;
}

// Converts the `n` units at `p` into `out`: ASCII, most of the text here,
// stands for itself and is copied a run at a time; `convertOther` converts
// each run of other units between.
template <typename U, class Out, class ConvertOther>
bool ConvertByRuns(const U* p, std::size_t n, Out& out, ConvertOther convertOther) {
    bool ok = true;
    std::size_t i = 0;
    while (ok && i < n) {
        const std::size_t plain = AsciiRun(p, i, n);
        ok = out.PutAll(p + i, plain - i);
        const std::size_t other = NonAsciiRun(p, plain, n);
        ok = ok && convertOther(p + plain, other - plain);
        i = other;
    }
    return ok;
}

// Appends to a std::string or std::wstring (may throw std::bad_alloc).
template <typename S>
struct VAppender {
    S& text;
    bool Put(typename S::value_type value) {
        text.push_back(value);
        return true;
    }
};

}  // namespace

namespace NLinuxPlatform {

std::string Utf16ToUtf8(const wchar_t* p, std::size_t n, bool* pValid) {
    std::string result;
    result.reserve(n);
    VAppender<std::string> out{result};
    bool sawInvalid = false;
    DecodeUtf16(
        p, n, [&](char32_t cp) { return PutUtf8(out, cp); }, &sawInvalid);
    if (pValid) {
        *pValid = !sawInvalid;
    }
    return result;
}

std::wstring Utf8ToUtf16(const char* p, std::size_t n, bool* pValid) {
    std::wstring result;
    result.reserve(n);
    VAppender<std::wstring> out{result};
    bool sawInvalid = false;
    DecodeUtf8(
        reinterpret_cast<const unsigned char*>(p), n, [&](char32_t cp) { return PutUtf16(out, cp); }, &sawInvalid);
    if (pValid) {
        *pValid = !sawInvalid;
    }
    return result;
}

}  // namespace NLinuxPlatform

using NLinuxPlatform::Utf16ToUtf8;
using NLinuxPlatform::Utf8ToUtf16;

// Code-page conversion
//
// As Windows does for flags 0: exactly the given length is converted (-1: up
// to and including the terminating NUL); a capacity of 0 asks for the size
// needed; a result that does not fit gives 0 (units up to the capacity may
// have been written, none past it); zero length, a negative length other than
// -1, a negative capacity, null input, a null output with a capacity, nonzero
// flags or a code page other than 1252 and 65001 give 0.
//
// Windows-1252 output: a unit without a Windows-1252 byte becomes "?" (or the
// caller's lpDefaultChar), and *lpUsedDefaultChar tells whether that happened.
// Unlike Windows, no "best fit" substitutes are made (Windows turns, say,
// U+0100 into "A"); each such unit, surrogate halves included, gives one "?".
// For UTF-8, lpDefaultChar and lpUsedDefaultChar must be null, as on Windows.

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar) {
    if (dwFlags != 0 || lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && lpWideCharStr == nullptr)) {
        return 0;
    }
    if (CodePage != 1252 && CodePage != CP_UTF8) {
        return 0;
    }
    std::size_t length = static_cast<std::size_t>(cbMultiByte);
    if (cbMultiByte == -1) {
        length = std::strlen(lpMultiByteStr) + 1;
        if (length > kMaxResultUnits) {
            return 0;
        }
    }
    const auto* pBytes = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
    VOutput<wchar_t> out(lpWideCharStr, cchWideChar);
    bool ok = true;
    if (CodePage == 1252) {
        for (std::size_t i = 0; ok && i < length; ++i) {
            ok = out.Put(Cp1252ToUnit(pBytes[i]));
        }
    } else {
        ok = ConvertByRuns(pBytes, length, out, [&out](const unsigned char* pOther, std::size_t count) {
            return DecodeUtf8(pOther, count, [&out](char32_t cp) { return PutUtf16(out, cp); });
        });
    }
    return ok ? out.Count() : 0;
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar, char* lpMultiByteStr,
                        int cbMultiByte, LPCCH lpDefaultChar, BOOL* lpUsedDefaultChar) {
    if (dwFlags != 0 || lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && lpMultiByteStr == nullptr)) {
        return 0;
    }
    if (CodePage == CP_UTF8) {
        if (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr) {
            return 0;
        }
    } else if (CodePage != 1252) {
        return 0;
    }
    std::size_t length = static_cast<std::size_t>(cchWideChar);
    if (cchWideChar == -1) {
        length = std::wcslen(lpWideCharStr) + 1;
        if (length > kMaxResultUnits) {
            return 0;
        }
    }
    VOutput<char> out(lpMultiByteStr, cbMultiByte);
    bool ok = true;
    if (CodePage == 1252) {
        const char defaultChar = lpDefaultChar ? *lpDefaultChar : '?';
        bool usedDefault = false;
        for (std::size_t i = 0; ok && i < length; ++i) {
            const int byte = UnitToCp1252(static_cast<std::uint32_t>(lpWideCharStr[i]));
            if (byte < 0) {
                usedDefault = true;
                ok = out.Put(defaultChar);
            } else {
                ok = out.Put(static_cast<char>(byte));
            }
        }
        if (ok && lpUsedDefaultChar) {
            *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
        }
    } else {
        ok = ConvertByRuns(lpWideCharStr, length, out, [&out](const wchar_t* pOther, std::size_t count) {
            return DecodeUtf16(pOther, count, [&out](char32_t cp) { return PutUtf8(out, cp); });
        });
    }
    return ok ? out.Count() : 0;
}

namespace NPlatform {

std::filesystem::path PathFromWide(const std::wstring& widePath) {
    // From a std::string, so that no locale conversion takes place.
    return std::filesystem::path(Utf16ToUtf8(widePath.data(), widePath.size()));
}

}  // namespace NPlatform
