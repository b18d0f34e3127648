/*
 * Implements CStdStr on top of std::u16string, with most copies cut at the first NUL through
 * LengthToNul. LengthToNul skips NUL-free blocks with SSE2 or, when the processor has it, AVX2,
 * then scans the rest one unit at a time. Narrow text is converted with platform::Utf8ToUtf16 up
 * to its first NUL, and formatting goes through WideFormatter and writes only on success. Load
 * tries four resource modules in turn. Each attempt sizes a buffer from the resource block, lets
 * LoadStringW fill it, runs any translation hook and then cuts the buffer at the first NUL.
 */
#include "CorvaneCommon/CStdStr.h"

#include <algorithm>
#include <functional>
#include <string_view>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "CorvaneCommon/ModuleInstance.h"
#include "CorvaneCommon/ResourceModules.h"
#include "platform/text/CodePage.h"

// Passing a CStdStr where a std::u16string is expected relies on the derived class adding no size.
static_assert(sizeof(CStdStr) == sizeof(std::u16string), "CStdStr must keep the base's layout");

namespace {

std::u16string AnsiToWide(std::string_view ansi) {
    // Text after an embedded NUL is dropped before conversion.
    return platform::Utf8ToUtf16(ansi.substr(0, ansi.find('\0')));
}

constexpr char16_t AsciiLower(char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + (u'a' - u'A')) : unit;
}

#if defined(__x86_64__)
// The position of the first block of 64 characters in [0, limit) that holds a NUL, or of the
// characters after the last whole block.
[[gnu::target("avx2")]] std::size_t SkipWithoutNulAvx2(const char16_t* text, std::size_t limit) {
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    // Four 256-bit loads cover 64 units; on a NUL the loop stops with i at the start of that
    // block, leaving the exact position to the narrower searches.
    for (; i + 64 <= limit; i += 64) {
        const auto* block = reinterpret_cast<const __m256i*>(text + i);
        const __m256i a = _mm256_cmpeq_epi16(_mm256_loadu_si256(block), zero);
        const __m256i b = _mm256_cmpeq_epi16(_mm256_loadu_si256(block + 1), zero);
        const __m256i c = _mm256_cmpeq_epi16(_mm256_loadu_si256(block + 2), zero);
        const __m256i d = _mm256_cmpeq_epi16(_mm256_loadu_si256(block + 3), zero);
        if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d))) !=
            0) {
            break;
        }
    }
    return i;
}

// The same with blocks of 16 characters and the instructions every x86-64 processor has.
std::size_t SkipWithoutNulSse2(const char16_t* text, std::size_t limit) {
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    // Two 128-bit loads cover 16 units; a block that holds a NUL, or a tail of fewer than 16
    // units, is left to the unit-by-unit loop.
    for (; i + 16 <= limit; i += 16) {
        const auto* block = reinterpret_cast<const __m128i*>(text + i);
        const __m128i low = _mm_cmpeq_epi16(_mm_loadu_si128(block), zero);
        const __m128i high = _mm_cmpeq_epi16(_mm_loadu_si128(block + 1), zero);
        if (_mm_movemask_epi8(_mm_or_si128(low, high)) != 0) {
            break;
        }
    }
    return i;
}
#endif

// Where the search for the first NUL in [0, limit) has to look character by character.
std::size_t SkipWithoutNul(const char16_t* text, std::size_t limit) {
#if defined(__x86_64__)
    // The processor is queried once, on the first call, and the answer is kept.
    static const bool hasAvx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    const std::size_t wide = hasAvx2 ? SkipWithoutNulAvx2(text, limit) : 0;
    // Example: limit 100 with a NUL at 70. AVX2 clears 0 to 63 and stops at 64, SSE2 finds the NUL
    // in 64 to 79 and adds 0, so LengthToNul scans from 64 and returns 70.
    return wide + SkipWithoutNulSse2(text + wide, limit - wide);
#else
    static_cast<void>(text);
    static_cast<void>(limit);
    return 0;
#endif
}

}  // namespace

CStdStr::size_type CStdStr::LengthToNul(const char16_t* text, size_type limit) {
    size_type i = SkipWithoutNul(text, limit);
    for (; i < limit; ++i) {
        if (text[i] == 0) {
            return i;
        }
    }
    // No NUL within the limit gives the limit itself.
    return limit;
}

CStdStr::CStdStr(const CStdStr& other)
    : std::u16string(other.data(), LengthToNul(other.data(), other.size())) {}

CStdStr::CStdStr(CStdStr&& other) noexcept : std::u16string(std::move(other)) {
    CutAtNul();
}

CStdStr::CStdStr(const std::u16string& other)
    : std::u16string(other.data(), LengthToNul(other.data(), other.size())) {}

CStdStr::CStdStr(std::u16string&& other) : std::u16string(std::move(other)) {
    CutAtNul();
}

CStdStr::CStdStr(PCWSTR text) {
    if (text != nullptr) {
        assign(text);
    }
}

CStdStr::CStdStr(const char* ansi) {
    if (ansi != nullptr) {
        std::u16string::operator=(AnsiToWide(ansi));
    }
}

CStdStr::CStdStr(const std::string& ansi) : std::u16string(AnsiToWide(ansi)) {}

CStdStr::CStdStr(const _bstr_t& text)
    : std::u16string(text.GetBSTR() == nullptr ? u"" : text.GetBSTR(), text.length()) {}

CStdStr::CStdStr(UINT resourceId) {
    Load(resourceId);
}

void CStdStr::AssignToNul(const char16_t* text, size_type length) {
    // Assigning a string to itself leaves it untouched, embedded NULs included.
    if (text != data()) {
        assign(text, LengthToNul(text, length));
    }
}

CStdStr& CStdStr::operator=(const CStdStr& other) {
    AssignToNul(other.data(), other.size());
    return *this;
}

CStdStr& CStdStr::operator=(CStdStr&& other) noexcept {
    if (&other != this) {
        std::u16string::operator=(std::move(other));
        CutAtNul();
    }
    return *this;
}

CStdStr& CStdStr::operator=(const std::u16string& other) {
    AssignToNul(other.data(), other.size());
    return *this;
}

CStdStr& CStdStr::operator=(std::u16string&& other) {
    if (other.data() != data()) {
        std::u16string::operator=(std::move(other));
        CutAtNul();
    }
    return *this;
}

CStdStr& CStdStr::operator=(PCWSTR text) {
    // Null clears. A pointer into this string, tested with std::less_equal because plain
    // comparisons of unrelated pointers are unspecified, is copied out first. Any other text is
    // assigned directly.
    if (text == nullptr) {
        clear();
    } else if (std::less_equal<>()(data(), text) && std::less_equal<>()(text, data() + size())) {
        // A tail of this string's own text: copy it out before it is overwritten.
        std::u16string tail(text);
        std::u16string::operator=(std::move(tail));
    } else {
        assign(text);
    }
    return *this;
}

CStdStr& CStdStr::operator=(const char* ansi) {
    if (ansi == nullptr) {
        clear();
    } else {
        std::u16string::operator=(AnsiToWide(ansi));
    }
    return *this;
}

CStdStr& CStdStr::operator=(const std::string& ansi) {
    std::u16string::operator=(AnsiToWide(ansi));
    return *this;
}

CStdStr& CStdStr::operator=(const _bstr_t& text) {
    // A zero length, which includes a null BSTR, clears the string without reading the pointer.
    if (text.length() == 0) {
        clear();
    } else {
        assign(text.GetBSTR(), text.length());
    }
    return *this;
}

CStdStr& CStdStr::operator+=(PCWSTR text) {
    if (text != nullptr) {
        append(text);
    }
    return *this;
}

CStdStr& CStdStr::FormatArgs(PCWSTR format, std::span<const WideFormatter::Arg> args) {
    WideFormatter::Output out;
    if (WideFormatter::Format(format, args, out)) {
        out.MoveInto(*this);
    }
    return *this;
}

void CStdStr::FormatV(PCWSTR format, va_list args) {
    WideFormatter::Output out;
    if (WideFormatter::FormatV(format, args, out)) {
        out.MoveInto(*this);
    }
}

CStdStr& CStdStr::AppendFormatArgs(PCWSTR format, std::span<const WideFormatter::Arg> args) {
    WideFormatter::Output out;
    if (WideFormatter::Format(format, args, out)) {
        append(out.View());
    }
    return *this;
}

bool CStdStr::IsWhiteSpace(char16_t unit) {
    if (unit < 0x80) {
        // Below 0x80, only space and tab through carriage return (9 to 13) count.
        return unit == u' ' || (unit >= u'\t' && unit <= u'\r');
    }
    switch (unit) {
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            // The remaining matches are the Unicode space range U+2000 to U+200A.
            return unit >= 0x2000 && unit <= 0x200A;
    }
}

void CStdStr::TrimLeftWhiteSpace() {
    erase(begin(), std::find_if_not(begin(), end(), IsWhiteSpace));
}

CStdStr& CStdStr::Trim() {
    TrimLeftWhiteSpace();
    return TrimRight();
}

CStdStr& CStdStr::TrimRight() {
    // The reverse search stops at the last non-space character, and base() turns that into the
    // position just after it.
    erase(std::find_if_not(rbegin(), rend(), IsWhiteSpace).base(), end());
    return *this;
}

void CStdStr::EraseAfter(size_type last) {
    // Example: TrimRight('-') on "xx--" finds 1 and erases from 2; on "----" it finds npos and
    // erases everything.
    erase(last == npos ? 0 : last + 1);
}

CStdStr& CStdStr::TrimLeft(PCWSTR set) {
    if (set != nullptr) {
        erase(0, find_first_not_of(set));
    }
    return *this;
}

CStdStr& CStdStr::TrimRight(PCWSTR set) {
    if (set != nullptr) {
        EraseAfter(find_last_not_of(set));
    }
    return *this;
}

CStdStr& CStdStr::TrimLeft(char16_t unit) {
    erase(0, find_first_not_of(unit));
    return *this;
}

CStdStr& CStdStr::TrimRight(char16_t unit) {
    EraseAfter(find_last_not_of(unit));
    return *this;
}

bool CStdStr::Equals(PCWSTR other, bool caseSensitive) const {
    if (other == nullptr) {
        return empty();
    }
    const std::u16string_view theirs(other);
    if (caseSensitive) {
        // The case-sensitive branch compares the whole string, past any embedded NUL, while the
        // other branch stops at the first NUL.
        return theirs == std::u16string_view(*this);
    }
    const std::u16string_view ours(data(), LengthToNul(data(), size()));
    return ours.size() == theirs.size() &&
           std::equal(ours.begin(), ours.end(), theirs.begin(),
                      [](char16_t a, char16_t b) { return AsciiLower(a) == AsciiLower(b); });
}

std::vector<CStdStr> CStdStr::Split(const CStdStr& separators) const {
    std::vector<CStdStr> pieces;
    size_type start = 0;
    // Example: "a,,b" split on "," gives "a", "", "b", and a separator at the end adds an empty
    // last piece. Only separators before their own first NUL count.
    for (size_type found = find_first_of(separators.c_str(), start); found != npos;
         found = find_first_of(separators.c_str(), start)) {
        pieces.push_back(Piece(start, found - start));
        start = found + 1;
    }
    pieces.push_back(Piece(start, size() - start));
    return pieces;
}

CStdStr CStdStr::Left(int count) const {
    return Piece(0, std::min(static_cast<size_type>(std::max(count, 0)), size()));
}

CStdStr CStdStr::Piece(size_type start, size_type count) const {
    return CStdStr(data() + start, LengthToNul(data() + start, count));
}

int CStdStr::ReverseFind(PCWSTR text) const {
    if (text == nullptr || *text == 0) {
        return static_cast<int>(size());
    }
    const size_type found = rfind(text);
    return found == npos ? -1 : static_cast<int>(found);
}

CStdStr& CStdStr::MakeLower() {
    // Only the part before the first NUL is lowered.
    std::transform(begin(), begin() + LengthToNul(data(), size()), begin(), AsciiLower);
    return *this;
}

char16_t* CStdStr::GetBuffer(int minLength) {
    if (minLength > 0 && size() < static_cast<size_type>(minLength)) {
        // resize pads with NULs, which ReleaseBuffer later uses to find the end of what was
        // written.
        resize(minLength);
    }
    return data();
}

void CStdStr::ReleaseBuffer() {
    CutAtNul();
}

void CStdStr::CutAtNul() noexcept {
    erase(LengthToNul(data(), size()));  // shortening, which cannot fail
}

BSTR CStdStr::AllocSysString() const {
    return SysAllocString(c_str());
}

bool CStdStr::Load(UINT id) {
    const HMODULE modules[] = {LanguageResourceModule(), GetModuleInstanceHandle(),
                               CommonResourceModule(), BrandResourceModule()};
    // any_of stops at the first module that yields text. A null module is skipped, and a module
    // that yields nothing lets the next one try.
    return std::any_of(std::begin(modules), std::end(modules),
                       [&](HMODULE module) { return module != nullptr && LoadFrom(module, id); });
}

bool CStdStr::LoadFrom(HMODULE module, UINT id) {
    const DWORD blockBytes = module->BlockSize(id);
    // A block size of 0 or 1 byte leaves no room for one char16_t, so this module is passed over.
    if (blockBytes <= 1) {
        return false;
    }
    const int limit = static_cast<int>(blockBytes / sizeof(char16_t));
    // Example: a 200-byte block gives a limit of 100 units. The buffer grows to at least that, and
    // LoadStringW writes at most 100 units, terminator included.
    const int copied = LoadStringW(module, id, GetBuffer(limit), limit);
    // The hook sees the buffer before it is cut at the first NUL, and it runs even when nothing
    // was copied.
    if (const StringTranslationHook& hook = GetStringTranslationHook()) {
        hook(*this);
    }
    ReleaseBuffer();
    // Success needs at least one unit copied; an empty resource counts as absent, so Load moves
    // on.
    return copied >= 1;
}

CStdStr BstrToStdStr(BSTR text) {
    return text == nullptr ? CStdStr() : CStdStr(text, SysStringLen(text));
}
