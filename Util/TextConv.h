// Conversions between the component's UTF-16 text and narrow text in
// Windows-1252 or UTF-8, through scratch buffers borrowed from the buffer
// library, and the test whether a text fits Windows-1252.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

class IBuffers;

// Windows-1252 classes of a UTF-16 code unit, and of a whole text.
enum Cp1252Class : int {
    Cp1252Direct = 0,    // U+0000..U+007F, U+00A0..U+00FF: same number in Windows-1252
    Cp1252Special = 1,   // U+0080..U+009F and the 27 characters at bytes 0x80..0x9F
    Cp1252Unmapped = 2,  // every other unit, surrogate halves included
};

// Installs the provider every later conversion borrows its buffers from.
void SetTextConvBuffers(IBuffers& buffers);

// Converts `length` bytes of `pString` from `codePage` into a buffer of
// `capacity` wide characters; *ppResult receives the buffer, or null. Returns
// the wide characters written, 0 on failure.
int ConvertToWide(unsigned codePage, const char* pString, int length, wchar_t** ppResult, int capacity);

// The same from `length` UTF-16 units into a buffer of `capacity` bytes.
int ConvertToNarrow(unsigned codePage, const wchar_t* pWideString, int length, char** ppResult, int capacity);

// A NUL-terminated UTF-8 text as NUL-terminated UTF-16 in a scratch buffer,
// valid until the next conversion; null on failure.
const wchar_t* Utf8ToWide(const char* pUTF8String);

// 2 as soon as one unit has no Windows-1252 byte, else 1 when a unit is
// special, else 0.
int ClassifyForCp1252(const wchar_t* pText);

// The text in Windows-1252 or UTF-8; empty when the conversion fails.
std::string WideToCp1252(std::wstring text);
std::string WideToUtf8(std::wstring text);

// The pieces one after the other in UTF-8, in one scratch buffer valid until
// the next conversion; empty when a conversion fails. Each piece is converted
// on its own, so a surrogate pair must not be split between two. Nothing is
// copied or allocated beyond the scratch buffer's growth: a text made of
// parts need not be joined first.
std::string_view WideToUtf8InScratch(std::initializer_list<std::wstring_view> pieces);
