#pragma once
// The system's text type: a std::u16string of UTF-16 code units with formatting, trimming,
// case, comparison, splitting, resource loading and COM conversions. It adds no data members
// and no virtual functions, so it has the layout of std::u16string.
//
// Copies through the character pointer (construction from or assignment of another CStdStr or
// std::u16string, copied or moved; Left, AllocSysString, the pieces of Split) end at the first
// NUL; conversions from BSTR and _bstr_t keep their full length, and so do the standard string
// operations (assign, append, swap). Narrow text is read in the ANSI code page.

#include <array>
#include <cstdarg>
#include <span>
#include <string>
#include <vector>

#include "CorvaneCommon/WideFormatter.h"
#include "platform/com/Bstr.h"
#include "platform/com/BstrT.h"
#include "platform/system/ResourceModule.h"

class CStdStr : public std::u16string {
public:
    using std::u16string::basic_string;
    using std::u16string::operator=;
    using std::u16string::operator+=;

    CStdStr() = default;
    CStdStr(const CStdStr& other);
    CStdStr(CStdStr&& other) noexcept;
    CStdStr(const std::u16string& other);
    CStdStr(std::u16string&& other);
    CStdStr(PCWSTR text);
    CStdStr(const char* ansi);
    CStdStr(const std::string& ansi);
    CStdStr(const _bstr_t& text);
    // An empty string, then Load(id); an id that no module holds leaves it empty.
    explicit CStdStr(UINT resourceId);
    ~CStdStr() = default;

    CStdStr& operator=(const CStdStr& other);
    CStdStr& operator=(CStdStr&& other) noexcept;
    CStdStr& operator=(const std::u16string& other);
    CStdStr& operator=(std::u16string&& other);
    // A pointer into this string's own text (up to its terminating NUL) keeps that tail.
    CStdStr& operator=(PCWSTR text);
    CStdStr& operator=(const char* ansi);
    CStdStr& operator=(const std::string& ansi);
    CStdStr& operator=(const _bstr_t& text);

    // Appends `text`; null appends nothing.
    CStdStr& operator+=(PCWSTR text);
    // Appends `text`, which must not be null.
    void Append(PCWSTR text) { append(text); }

    // Sets the string to the formatted values; an invalid format or a value that does not
    // fit its conversion leaves the string unchanged.
    template <class... Args>
    CStdStr& Format(PCWSTR format, const Args&... args) {
        const std::array<WideFormatter::Arg, sizeof...(Args)> list{WideFormatter::Arg(args)...};
        return FormatArgs(format, list);
    }
    // The same with an argument list, whose values cannot be checked.
    void FormatV(PCWSTR format, va_list args);
    // Appends the formatted values; on failure the string is unchanged.
    template <class... Args>
    CStdStr& AppendFormat(PCWSTR format, const Args&... args) {
        const std::array<WideFormatter::Arg, sizeof...(Args)> list{WideFormatter::Arg(args)...};
        return AppendFormatArgs(format, list);
    }

    CStdStr& Trim();
    CStdStr& TrimRight();
    CStdStr& TrimLeft(PCWSTR set);
    CStdStr& TrimRight(PCWSTR set);
    CStdStr& TrimLeft(char16_t unit);
    CStdStr& TrimRight(char16_t unit);
    // The white space that trimming removes: tab, line feed, vertical tab, form feed,
    // carriage return, space and the other Unicode white-space characters.
    static bool IsWhiteSpace(char16_t unit);

    // Null equals only an empty string. Case-sensitive: the whole string against `other`.
    // Otherwise the string up to its first NUL, with A to Z matching a to z only.
    bool Equals(PCWSTR other, bool caseSensitive = false) const;
    // Cuts at every character of `separators`, keeping empty pieces.
    std::vector<CStdStr> Split(const CStdStr& separators) const;
    // The first `count` characters (all when longer, none when negative).
    CStdStr Left(int count) const;
    // Position of the last occurrence of `text`, -1 when absent, the length for null or empty.
    int ReverseFind(PCWSTR text) const;
    // Lower-cases A to Z only.
    CStdStr& MakeLower();

    // Lengthens the string with NULs to at least `minLength`; never shortens it.
    char16_t* GetBuffer(int minLength);
    // Cuts the string at its first NUL.
    void ReleaseBuffer();
    // A new BSTR of the text up to its first NUL, for the caller to free; null when out of
    // memory.
    BSTR AllocSysString() const;

    // Length of `text` up to its first NUL, within `limit` characters.
    static size_type LengthToNul(const char16_t* text, size_type limit);

    // Loads string resource `id` from the language library, the module instance, the common
    // library and the brand library, in that order; false when none holds a non-empty text.
    bool Load(UINT id);

private:
    CStdStr& FormatArgs(PCWSTR format, std::span<const WideFormatter::Arg> args);
    CStdStr& AppendFormatArgs(PCWSTR format, std::span<const WideFormatter::Arg> args);
    bool LoadFrom(HMODULE module, UINT id);
    void AssignToNul(const char16_t* text, size_type length);
    // Ends the string at its first NUL.
    void CutAtNul() noexcept;
    void TrimLeftWhiteSpace();
    // Erases everything after position `last`; all of it when `last` is npos.
    void EraseAfter(size_type last);
    // A copy of `count` characters from `start`, ending at the first NUL.
    CStdStr Piece(size_type start, size_type count) const;
};

// A new string of all SysStringLen characters of `text`; empty for null.
CStdStr BstrToStdStr(BSTR text);

// The formatted values as a new string; empty when formatting fails.
template <class... Args>
CStdStr FormatString(PCWSTR format, const Args&... args) {
    CStdStr result;
    result.Format(format, args...);
    return result;
}
