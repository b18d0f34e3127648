#include "CorvaneCommon/WideFormatter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "CorvaneCommon/CStdStr.h"
#include "platform/text/CodePage.h"

namespace {

enum class Length { Default, Short, Long, LongLong };

struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    int width = 0;
    int precision = -1;  // -1: none given
    Length length = Length::Default;
    char16_t conversion = 0;
};

constexpr char16_t NullText[] = u"(null)";

// The flag characters and what each sets.
constexpr std::pair<char, bool Spec::*> Flags[] = {{'-', &Spec::left},
                                                   {'+', &Spec::plus},
                                                   {' ', &Spec::space},
                                                   {'#', &Spec::alternate},
                                                   {'0', &Spec::zero}};

// Bytes that an integer argument may have for a conversion of this length.
unsigned IntegerBytes(Length length) {
    return length == Length::LongLong ? 8 : 4;
}

// Arguments of the typed front end, each checked against its conversion.
class TypedArgs {
public:
    explicit TypedArgs(std::span<const WideFormatter::Arg> args) : args_(args) {}

    bool Finished() const { return next_ == args_.size(); }

    // A width or precision given by "*": an int, whose value the caller checks.
    bool TakeInt(long long& value) {
        const Arg* arg = TakeOf({Kind::Integer});
        value = arg == nullptr ? 0 : arg->integer();
        return arg != nullptr && arg->size() <= IntegerBytes(Length::Default);
    }
    // An integer for a conversion of `length`, which becomes 64 bits for a value beyond 32.
    bool TakeInteger(Length& length, long long& value) {
        const Arg* arg = TakeOf({Kind::Integer});
        if (arg == nullptr || arg->size() > IntegerBytes(length)) {
            return false;
        }
        if (arg->beyond32Bits()) {
            length = Length::LongLong;
        }
        value = arg->integer();
        return true;
    }
    bool TakeDouble(double& value) {
        const Arg* arg = TakeOf({Kind::Floating});
        value = arg == nullptr ? 0 : arg->floating();
        return arg != nullptr;
    }
    bool TakeWide(const char16_t*& text, std::size_t& length) {
        const Arg* arg = TakeOf({Kind::WidePointer, Kind::WideObject, Kind::Null});
        text = arg == nullptr || arg->kind() == Kind::Null ? nullptr : arg->wide();
        length = arg == nullptr ? std::u16string::npos : arg->length();
        return arg != nullptr;
    }
    bool TakeNarrow(const char*& text) {
        const Arg* arg = TakeOf({Kind::NarrowPointer, Kind::NarrowObject, Kind::Null});
        text = arg == nullptr || arg->kind() == Kind::Null ? nullptr : arg->narrow();
        return arg != nullptr;
    }
    bool TakePointer(const void*& pointer) {
        const Arg* arg =
            TakeOf({Kind::Pointer, Kind::WidePointer, Kind::NarrowPointer, Kind::Null});
        pointer = arg == nullptr ? nullptr : arg->address();
        return arg != nullptr;
    }

private:
    using Arg = WideFormatter::Arg;
    using Kind = Arg::Kind;

    // The next argument when it is of one of `kinds`, else null.
    const Arg* TakeOf(std::initializer_list<Kind> kinds) {
        const Arg* arg = next_ < args_.size() ? &args_[next_++] : nullptr;
        const bool fits =
            arg != nullptr && std::find(kinds.begin(), kinds.end(), arg->kind()) != kinds.end();
        return fits ? arg : nullptr;
    }

    std::span<const WideFormatter::Arg> args_;
    std::size_t next_ = 0;
};

// Arguments of a va_list, read by what each conversion expects.
class ListArgs {
public:
    explicit ListArgs(va_list args) { va_copy(args_, args); }
    ~ListArgs() { va_end(args_); }
    ListArgs(const ListArgs&) = delete;
    ListArgs& operator=(const ListArgs&) = delete;

    static bool Finished() { return true; }
    bool TakeInt(long long& value) {
        value = va_arg(args_, int);
        return true;
    }
    bool TakeInteger(const Length& length, long long& value) {
        value = length == Length::LongLong ? va_arg(args_, long long) : va_arg(args_, int);
        return true;
    }
    bool TakeDouble(double& value) {
        value = va_arg(args_, double);
        return true;
    }
    bool TakeWide(const char16_t*& text, std::size_t& length) {
        text = va_arg(args_, const char16_t*);
        length = std::u16string::npos;
        return true;
    }
    bool TakeNarrow(const char*& text) {
        text = va_arg(args_, const char*);
        return true;
    }
    bool TakePointer(const void*& pointer) {
        pointer = va_arg(args_, const void*);
        return true;
    }

private:
    va_list args_;
};

// Reads digits into `value`; false when the number is above MaxWidth.
bool ParseNumber(const char16_t*& p, int& value) {
    value = 0;
    while (*p >= u'0' && *p <= u'9') {
        value = value * 10 + (*p++ - u'0');
        if (value > WideFormatter::MaxWidth) {
            return false;
        }
    }
    return true;
}

void ParseFlags(const char16_t*& p, Spec& spec) {
    for (;; ++p) {
        const auto* flag = std::find_if(std::begin(Flags), std::end(Flags),
                                        [p](const auto& each) { return each.first == *p; });
        if (flag == std::end(Flags)) {
            return;
        }
        spec.*flag->second = true;
    }
}

template <class Args>
bool ParseWidth(const char16_t*& p, Spec& spec, Args& args) {
    if (*p != u'*') {
        return ParseNumber(p, spec.width);
    }
    ++p;
    long long width = 0;
    if (!args.TakeInt(width) || width < -WideFormatter::MaxWidth ||
        width > WideFormatter::MaxWidth) {
        return false;
    }
    if (width < 0) {
        spec.left = true;
        width = -width;
    }
    spec.width = static_cast<int>(width);
    return true;
}

template <class Args>
bool ParsePrecision(const char16_t*& p, Spec& spec, Args& args) {
    if (*p != u'.') {
        return true;
    }
    ++p;
    if (*p != u'*') {
        return ParseNumber(p, spec.precision);
    }
    ++p;
    long long precision = 0;
    if (!args.TakeInt(precision) || precision > WideFormatter::MaxWidth) {
        return false;
    }
    spec.precision = static_cast<int>(std::max(precision, -1LL));  // negative: none given
    return true;
}

void ParseLength(const char16_t*& p, Spec& spec) {
    if (p[0] == u'h') {
        spec.length = Length::Short;
        p += 1;
    } else if (p[0] == u'l' && p[1] == u'l') {
        spec.length = Length::LongLong;
        p += 2;
    } else if (p[0] == u'l') {
        spec.length = Length::Long;
        p += 1;
    } else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
        spec.length = Length::LongLong;
        p += 3;
    }
}

// Whether the length prefix is one that the conversion accepts.
bool LengthFits(const Spec& spec) {
    switch (spec.conversion) {
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
            return true;
        case u's':
            return spec.length == Length::Default || spec.length == Length::Short;
        default:
            return spec.length == Length::Default;
    }
}

// Parses what follows a "%" up to and including the conversion character.
template <class Args>
bool ParseSpec(const char16_t*& p, Spec& spec, Args& args) {
    ParseFlags(p, spec);
    if (!ParseWidth(p, spec, args) || !ParsePrecision(p, spec, args)) {
        return false;
    }
    ParseLength(p, spec);
    spec.conversion = *p;
    if (spec.conversion != 0) {
        ++p;
    }
    return LengthFits(spec);
}

void Pad(WideFormatter::Output& out, int width, std::size_t used) {
    if (static_cast<std::size_t>(width) > used) {
        out.AppendRepeated(u' ', width - used);
    }
}

// Padding in front of `used` characters, once the whole field is known to fit.
void PadBefore(WideFormatter::Output& out, int width, std::size_t used) {
    if (out.Fits(std::max(static_cast<std::size_t>(width), used))) {
        Pad(out, width, used);
    }
}

// Text with width (space padding) and precision (at most that many characters).
void EmitText(const Spec& spec, const char16_t* text, std::size_t length,
              WideFormatter::Output& out) {
    if (spec.precision >= 0) {
        length = std::min(length, static_cast<std::size_t>(spec.precision));
    }
    if (!spec.left) {
        PadBefore(out, spec.width, length);
    }
    out.Append(text, length);
    if (spec.left) {
        Pad(out, spec.width, length);
    }
}

// Length of a NUL-terminated text, reading at most `limit` characters.
std::size_t BoundedLength(const char16_t* text, std::size_t limit) {
    std::size_t length = 0;
    while (length < limit && text[length] != 0) {
        ++length;
    }
    return length;
}

// Wide text up to its first NUL; `length` is how many characters are known to be there, npos
// when unknown.
void EmitWide(const Spec& spec, const char16_t* text, std::size_t length,
              WideFormatter::Output& out) {
    if (text == nullptr) {
        text = NullText;
        length = std::size(NullText) - 1;
    }
    const std::size_t limit = spec.precision < 0 ? std::u16string::npos : spec.precision;
    length = length == std::u16string::npos ? BoundedLength(text, limit)
                                            : CStdStr::LengthToNul(text, std::min(length, limit));
    EmitText(spec, text, length, out);
}

// Bytes of narrow text up to its NUL; with a precision, only as far as the characters shown
// need, since text cut by a precision need not end in a NUL (as in C). A UTF-8 sequence counts
// as the fewest units it can give: two for four bytes, else one.
std::size_t NarrowLength(const char* text, int precision) {
    if (precision < 0) {
        return std::strlen(text);
    }
    std::size_t bytes = 0;
    for (int units = 0; units < precision && text[bytes] != 0;) {
        const auto lead = static_cast<unsigned char>(text[bytes]);
        const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::size_t taken = 1;
        while (taken < length && (static_cast<unsigned char>(text[bytes + taken]) & 0xC0) == 0x80) {
            ++taken;
        }
        bytes += taken;
        units += taken == 4 ? 2 : 1;
    }
    return bytes;
}

void EmitNarrow(const Spec& spec, const char* text, WideFormatter::Output& out) {
    if (text == nullptr) {
        EmitWide(spec, nullptr, 0, out);
        return;
    }
    const std::u16string wide =
        platform::Utf8ToUtf16(std::string_view(text, NarrowLength(text, spec.precision)));
    EmitText(spec, wide.data(), wide.size(), out);
}

// The value reduced to the width of its conversion; `negative` set for a signed negative one.
unsigned long long Magnitude(const Spec& spec, long long value, bool isSigned, bool& negative) {
    const int bits = spec.length == Length::LongLong ? 64 : spec.length == Length::Short ? 16 : 32;
    auto raw = static_cast<unsigned long long>(value);
    if (bits < 64) {
        raw &= (1ull << bits) - 1;
    }
    const unsigned long long signBit = 1ull << (bits - 1);
    negative = isSigned && (raw & signBit) != 0;
    if (!negative) {
        return raw;
    }
    return bits == 64 ? 0 - raw : (1ull << bits) - raw;
}

// Writes the digits of `value` backwards from `end`; returns where they start.
char16_t* Digits(unsigned long long value, unsigned base, bool upper, char16_t* end) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    while (value != 0) {
        *--end = static_cast<char16_t>(digits[value % base]);
        value /= base;
    }
    return end;
}

struct IntegerParts {
    char16_t prefix[2] = {};
    std::size_t prefixLength = 0;
    std::size_t zeros = 0;  // leading zeros between prefix and digits
};

IntegerParts MakeParts(const Spec& spec, bool isSigned, bool negative, bool hex,
                       unsigned long long value, std::size_t digits) {
    IntegerParts parts;
    if (negative || (isSigned && (spec.plus || spec.space))) {
        parts.prefix[parts.prefixLength++] = negative ? u'-' : spec.plus ? u'+' : u' ';
    } else if (hex && spec.alternate && value != 0) {
        parts.prefix[parts.prefixLength++] = u'0';
        parts.prefix[parts.prefixLength++] = spec.conversion;
    }
    if (spec.precision >= 0) {
        parts.zeros = std::max<std::size_t>(spec.precision, digits) - digits;
    } else if (spec.zero && !spec.left) {
        const std::size_t used = parts.prefixLength + digits;
        parts.zeros = static_cast<std::size_t>(spec.width) > used ? spec.width - used : 0;
    }
    return parts;
}

void EmitInteger(const Spec& spec, long long value, WideFormatter::Output& out) {
    const bool isSigned = spec.conversion == u'd' || spec.conversion == u'i';
    const bool hex = spec.conversion == u'x' || spec.conversion == u'X';
    bool negative = false;
    const unsigned long long magnitude = Magnitude(spec, value, isSigned, negative);
    char16_t buffer[24];
    char16_t* end = buffer + sizeof buffer / sizeof buffer[0];
    char16_t* begin = Digits(magnitude, hex ? 16 : 10, spec.conversion == u'X', end);
    if (begin == end && spec.precision != 0) {
        *--begin = u'0';
    }
    const auto digits = static_cast<std::size_t>(end - begin);
    const IntegerParts parts = MakeParts(spec, isSigned, negative, hex, magnitude, digits);
    const std::size_t used = parts.prefixLength + parts.zeros + digits;
    if (!spec.left) {
        PadBefore(out, spec.width, used);
    }
    out.Append(parts.prefix, parts.prefixLength);
    out.AppendRepeated(u'0', parts.zeros);
    out.Append(begin, digits);
    if (spec.left) {
        Pad(out, spec.width, used);
    }
}

// The pointer in upper-case hexadecimal, zero-filled to the width of a pointer.
void EmitPointer(Spec spec, const void* pointer, WideFormatter::Output& out) {
    spec.conversion = u'X';
    spec.length = Length::LongLong;
    spec.plus = spec.space = spec.alternate = false;
    spec.precision = std::max(spec.precision, static_cast<int>(2 * sizeof(void*)));
    EmitInteger(spec, static_cast<long long>(reinterpret_cast<std::uintptr_t>(pointer)), out);
}

// The narrow printf format of a floating conversion, with its flags, width and precision.
void FloatingFormat(const Spec& spec, char* format, std::size_t size) {
    char flags[std::size(Flags) + 1] = {};
    char* f = flags;
    for (const auto& [flag, member] : Flags) {
        if (spec.*member) {
            *f++ = flag;
        }
    }
    const auto conversion = static_cast<char>(spec.conversion);
    if (spec.precision < 0) {
        std::snprintf(format, size, "%%%s%d%c", flags, spec.width, conversion);
    } else {
        std::snprintf(format, size, "%%%s%d.%d%c", flags, spec.width, spec.precision, conversion);
    }
}

// Digits after the point (%f) or after the first digit (%e, %g) that a double can need; any
// further ones are zeros, added here rather than asked of the C library, which would spend
// memory and time on them.
constexpr int FloatingDigits = 1100;

// Floating values through the C library's narrow formatting (the text is ASCII), with the
// width and any precision beyond FloatingDigits applied here.
bool EmitFloating(const Spec& spec, double value, WideFormatter::Output& out) {
    Spec inner = spec;
    inner.width = 0;
    inner.precision = std::min(spec.precision, FloatingDigits);
    char format[40];
    FloatingFormat(inner, format, sizeof format);
    char buffer[FloatingDigits + 400];  // sign, 309 digits, point, the digits, exponent
    const int length = std::snprintf(buffer, sizeof buffer, format, value);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return false;
    }
    const std::string_view text(buffer, length);
    const bool finite = std::isfinite(value);
    const bool keepsZeros = spec.conversion != u'g' || spec.alternate;
    const std::size_t zeros = finite && keepsZeros && spec.precision > FloatingDigits
                                  ? spec.precision - FloatingDigits
                                  : 0;
    const std::size_t sign = finite && text.find_first_of("+- ") == 0 ? 1 : 0;
    const std::size_t exponent = std::min(text.find('e'), text.size());
    const std::size_t used = text.size() + zeros;
    const std::size_t pad = static_cast<std::size_t>(spec.width) > used ? spec.width - used : 0;
    const bool zeroPad = spec.zero && !spec.left && finite;
    if (!spec.left && !out.Fits(used + pad)) {
        return false;
    }
    if (!spec.left && !zeroPad) {
        out.AppendRepeated(u' ', pad);
    }
    out.AppendAscii(text.substr(0, sign));
    out.AppendRepeated(u'0', zeroPad ? pad : 0);
    out.AppendAscii(text.substr(sign, exponent - sign));
    out.AppendRepeated(u'0', zeros);
    out.AppendAscii(text.substr(exponent));
    if (spec.left) {
        out.AppendRepeated(u' ', pad);
    }
    return !out.Overflowed();
}

template <class Args>
bool EmitConversion(const Spec& spec, Args& args, WideFormatter::Output& out) {
    switch (spec.conversion) {
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X': {
            Spec integer = spec;
            long long value = 0;
            if (!args.TakeInteger(integer.length, value)) {
                return false;
            }
            EmitInteger(integer, value, out);
            return true;
        }
        case u'c': {
            Length length = Length::Default;
            long long value = 0;
            if (!args.TakeInteger(length, value)) {
                return false;
            }
            const auto unit = static_cast<char16_t>(value);
            EmitText(Spec{.left = spec.left, .width = spec.width}, &unit, 1, out);
            return true;
        }
        case u's':
        case u'S': {
            const char16_t* wide = nullptr;
            std::size_t length = 0;
            const char* narrow = nullptr;
            if (spec.conversion == u's' && spec.length == Length::Default) {
                if (!args.TakeWide(wide, length)) {
                    return false;
                }
                EmitWide(spec, wide, length, out);
                return true;
            }
            if (!args.TakeNarrow(narrow)) {
                return false;
            }
            EmitNarrow(spec, narrow, out);
            return true;
        }
        case u'f':
        case u'e':
        case u'g': {
            double value = 0;
            return args.TakeDouble(value) && EmitFloating(spec, value, out);
        }
        case u'p': {
            const void* pointer = nullptr;
            if (!args.TakePointer(pointer)) {
                return false;
            }
            EmitPointer(spec, pointer, out);
            return true;
        }
        default:
            return false;
    }
}

template <class Args>
bool FormatWith(const char16_t* format, Args& args, WideFormatter::Output& out) {
    if (format == nullptr) {
        return false;
    }
    const char16_t* p = format;
    while (*p != 0) {
        const char16_t* run = p;
        while (*p != 0 && *p != u'%') {
            ++p;
        }
        out.Append(run, p - run);
        if (*p == 0) {
            break;
        }
        ++p;
        if (*p == u'%') {
            out.Append(p++, 1);
            continue;
        }
        Spec spec;
        if (!ParseSpec(p, spec, args) || !EmitConversion(spec, args, out) || out.Overflowed()) {
            return false;
        }
    }
    return args.Finished() && !out.Overflowed();
}

}  // namespace

namespace {

// Heap buffers above this many characters are not kept for the thread's next long result.
constexpr std::size_t KeptHeapChars = std::size_t{1} << 20;

// The heap buffer that the thread keeps between long results.
std::u16string& KeptHeap() {
    thread_local std::u16string kept;
    return kept;
}

}  // namespace

WideFormatter::Output::~Output() {
    if (heap_.capacity() <= StackChars) {
        return;  // too small to serve a long result
    }
    std::u16string& kept = KeptHeap();
    if (heap_.capacity() > kept.capacity() && heap_.capacity() <= KeptHeapChars) {
        kept.swap(heap_);
    }
}

bool WideFormatter::Output::Fits(std::size_t count) {
    overflowed_ = overflowed_ || count > MaxChars - size_;
    return !overflowed_;
}

void WideFormatter::Output::Grow(std::size_t needed) {
    const bool onStack = data_ == stack_;
    if (onStack) {
        heap_.swap(KeptHeap());
    }
    if (heap_.size() < needed) {
        // Room up to the buffer's capacity costs no new buffer; beyond it, room grows twofold.
        heap_.resize(needed <= heap_.capacity() ? heap_.capacity()
                                                : std::max(2 * capacity_, needed));
    }
    if (onStack) {
        std::copy_n(stack_, size_, heap_.data());
    }
    data_ = heap_.data();
    capacity_ = heap_.size();
}

bool WideFormatter::Output::MakeRoom(std::size_t count) {
    if (!Fits(count)) {
        return false;
    }
    if (count > capacity_ - size_) {
        Grow(size_ + count);
    }
    return true;
}

void WideFormatter::Output::Append(const char16_t* text, std::size_t count) {
    if (MakeRoom(count)) {
        std::copy_n(text, count, data_ + size_);
        size_ += count;
    }
}

void WideFormatter::Output::AppendRepeated(char16_t unit, std::size_t count) {
    if (MakeRoom(count)) {
        std::fill_n(data_ + size_, count, unit);
        size_ += count;
    }
}

void WideFormatter::Output::AppendAscii(std::string_view text) {
    if (MakeRoom(text.size())) {
        std::copy(text.begin(), text.end(), data_ + size_);
        size_ += text.size();
    }
}

void WideFormatter::Output::MoveInto(std::u16string& target) {
    if (data_ == stack_) {
        target.assign(stack_, size_);
        return;
    }
    heap_.resize(size_);
    target.swap(heap_);
    data_ = stack_;
    size_ = 0;
    capacity_ = StackChars;
}

bool WideFormatter::Format(const char16_t* format, std::span<const Arg> args, Output& out) {
    TypedArgs typed(args);
    return FormatWith(format, typed, out);
}

bool WideFormatter::FormatV(const char16_t* format, va_list args, Output& out) {
    ListArgs list(args);
    return FormatWith(format, list, out);
}
