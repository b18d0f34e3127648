#pragma once
// Free helpers that turn text into numbers and back, change encodings, cut and join texts,
// take file names apart and show a date and time to the user.

#include <string>
#include <vector>

#include "CorvaneCommon/CStdStr.h"
#include "platform/WinTypes.h"
#include "platform/text/SystemTime.h"

// Leading number as "%d" scans it; 0 when the text does not start with one. An empty or
// blank text throws E_INVALIDARG as a bare HRESULT.
int ToInt(const CStdStr& text);
LONG StringToLong(const CStdStr& text);
// Leading number as a stream reads it; 0 when there is none. Never throws.
int StringToInt(const CStdStr& text);
CStdStr IntToWString(int value);
CStdStr LongToString(LONG value);
// "0x" and eight lower-case hexadecimal digits.
CStdStr ToHex(DWORD value);

// ANSI (UTF-8) copy up to the first NUL; unconvertible units become "?".
std::string WideToAnsi(const CStdStr& text);

// Runs of non-delimiters; never an empty token.
std::vector<CStdStr> Tokenize(const CStdStr& text, const CStdStr& delimiters);
// Appends the pieces of `text` cut at `delimiter` to `output`, up to `maximum` elements.
std::vector<CStdStr>& SplitString(const CStdStr& text, char16_t delimiter,
                                  std::vector<CStdStr>& output, int maximum);
CStdStr JoinStrings(const std::vector<CStdStr>& parts, const CStdStr& separator);
CStdStr ReplaceCharsWithSpace(const CStdStr& text, const CStdStr& characters);

// The characters after the last path separator ("\" or "/").
CStdStr GetFileNamePart(const CStdStr& path);
// The characters before the last ".".
CStdStr RemoveExtension(const CStdStr& fileName);

// The user's short date, a space and the time without seconds.
CStdStr FormatDateTimeShort(const SYSTEMTIME& time);
