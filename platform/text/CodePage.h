#pragma once
// Conversions between UTF-16 and narrow text. The ANSI code page (CP_ACP) is UTF-8 here.
// The lenient forms write "?" for a unit that cannot be converted (a lone surrogate, an
// invalid UTF-8 sequence), as the platform's conversions do; the strict forms report it.

#include <string>
#include <string_view>

#include "platform/WinTypes.h"

namespace platform {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// Strict forms: false (and `out` unspecified) when the input is not valid.
bool TryUtf16ToUtf8(std::u16string_view text, std::string& out);
bool TryUtf8ToUtf16(std::string_view text, std::u16string& out);

// True when `text` is valid UTF-8 (what TryUtf8ToUtf16 converts), without converting it.
bool IsValidUtf8(std::string_view text);

// Length of NUL-terminated UTF-16 text; 0 for null.
std::size_t WideLength(const char16_t* text);

}  // namespace platform

// The platform's converters: a length of -1 converts up to and including the NUL; an output
// size of 0 asks for the size needed. Returns the count written, 0 on failure.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR out,
                        int outSize);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR out,
                        int outSize, LPCSTR defaultChar, BOOL* usedDefaultChar);
