#pragma once
// printf-style formatting of UTF-16 text with the platform's wide conventions: "%s" takes a
// wide string, "%c" a wide character, "%S" and "%hs" a narrow (ANSI) string, "l" means 32 bits
// and "I64" or "ll" 64 bits. Supported: conversions d i u x X c s S f e g p and "%%"; flags
// "-+ #0" ("+" and " " for d and i only, as in C); width and precision as digits or "*", each
// at most MaxWidth; length prefixes h, l, ll, I64.
//
// The typed front end checks every conversion against the type of its argument; a mismatch,
// a missing or surplus argument and an invalid format all make formatting fail. A 64-bit
// `long` (int64_t, size_t, time_t, ...) passes a 32-bit conversion: a value that the platform's
// 32-bit long (or unsigned long) can hold reads as it would there (a sign-extended HRESULT
// gives eight hexadecimal digits), any other value prints in full, as with "ll".

#include <cstdarg>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/com/BstrT.h"

class WideFormatter {
public:
    // One argument of the typed front end, with what is known of its C++ type.
    class Arg {
    public:
        enum class Kind : unsigned char {
            Integer,        // integral or enum; `size` is its width in bytes
            Floating,       // float or double
            WidePointer,    // const char16_t* (may be null)
            WideObject,     // CStdStr, std::u16string, _bstr_t: the text up to its first NUL
            NarrowPointer,  // const char* (may be null)
            NarrowObject,   // std::string: the text up to its first NUL
            Pointer,        // any other pointer
            Null,           // nullptr
        };

        template <class T>
        Arg(const T& value) {  // NOLINT: implicit by design, built from each argument
            Set(value);
        }

        Kind kind() const { return kind_; }
        // Width in bytes that an integer counts as: long and unsigned long count as 32 bits,
        // the platform's long; the value itself keeps all 64 bits.
        unsigned size() const { return size_; }
        long long integer() const { return value_.integer; }
        // Whether the integer's value lies beyond the 32-bit type of its signedness.
        bool beyond32Bits() const { return beyond32Bits_; }
        double floating() const { return value_.floating; }
        const char16_t* wide() const { return value_.wide; }
        // Characters known to follow wide() (an object's size, to be cut at its first NUL);
        // npos for a bare pointer.
        std::size_t length() const { return length_; }
        const char* narrow() const { return value_.narrow; }
        // The address held by any pointer kind; null for the others.
        const void* address() const {
            switch (kind_) {
                case Kind::WidePointer:
                    return value_.wide;
                case Kind::NarrowPointer:
                    return value_.narrow;
                case Kind::Pointer:
                    return value_.pointer;
                default:
                    return nullptr;
            }
        }

    private:
        template <class T>
        void Set(const T& value);
        template <class T>
        void SetInteger(T value);

        Kind kind_ = Kind::Null;
        unsigned char size_ = 0;
        bool beyond32Bits_ = false;
        std::size_t length_ = std::u16string::npos;
        union Value {
            long long integer;
            double floating;
            const char16_t* wide;
            const char* narrow;
            const void* pointer;
        } value_{};
    };

    // Where formatted text goes: a stack buffer, and for long results a heap buffer that the
    // thread keeps for the next long result. A result longer than MaxChars (the count printf
    // can report) is not made: the output overflows.
    class Output {
    public:
        static constexpr std::size_t StackChars = 2048;
        static constexpr std::size_t MaxChars = 2147483647;

        Output() = default;
        ~Output();
        Output(const Output&) = delete;
        Output& operator=(const Output&) = delete;

        void Append(const char16_t* text, std::size_t count);
        void AppendRepeated(char16_t unit, std::size_t count);
        // Appends ASCII text, widened.
        void AppendAscii(std::string_view text);
        // Whether `count` more characters fit; when not, the output overflowed.
        bool Fits(std::size_t count);
        bool Overflowed() const { return overflowed_; }
        std::u16string_view View() const { return {data_, size_}; }
        // Makes `target` the formatted text and uses the output up. A long result changes
        // buffers with the target, so that nothing is copied; the target's old buffer serves
        // the thread's next long result.
        void MoveInto(std::u16string& target);

    private:
        // Room for `count` more characters; false, and the output overflowed, when they would
        // pass MaxChars.
        bool MakeRoom(std::size_t count);
        void Grow(std::size_t needed);

        char16_t stack_[StackChars];
        char16_t* data_ = stack_;
        std::size_t size_ = 0;
        std::size_t capacity_ = StackChars;
        // The heap buffer: all of its characters serve as room.
        std::u16string heap_;
        bool overflowed_ = false;
    };

    // The largest width or precision; a larger one makes the format invalid.
    static constexpr int MaxWidth = 1000000;

    // Formats `format` with type-checked arguments; false when formatting fails.
    static bool Format(const char16_t* format, std::span<const Arg> args, Output& out);
    // Formats `format` with an argument list read by conversion: int for plain, "h" and "l"
    // integers, "%c" and "*"; long long for "ll" and "I64"; double; const char16_t* for "%s";
    // const char* for "%S" and "%hs"; void* for "%p". False for an invalid format.
    static bool FormatV(const char16_t* format, va_list args, Output& out);
};

template <class T>
void WideFormatter::Arg::SetInteger(T value) {
    kind_ = Kind::Integer;
    constexpr bool platformLong = std::is_same_v<T, long> || std::is_same_v<T, unsigned long>;
    size_ = platformLong ? 4 : sizeof(T);
    value_.integer = static_cast<long long>(value);
    if constexpr (sizeof(T) > 4 && std::is_signed_v<T>) {
        beyond32Bits_ = value < -2147483648LL || value > 2147483647LL;
    } else if constexpr (sizeof(T) > 4) {
        beyond32Bits_ = value > 4294967295ULL;
    }
}

template <class T>
void WideFormatter::Arg::Set(const T& value) {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, char16_t*> || std::is_same_v<D, const char16_t*>) {
        kind_ = Kind::WidePointer;
        value_.wide = value;
    } else if constexpr (std::is_same_v<D, char*> || std::is_same_v<D, const char*>) {
        kind_ = Kind::NarrowPointer;
        value_.narrow = value;
    } else if constexpr (std::is_base_of_v<std::u16string, D>) {
        kind_ = Kind::WideObject;
        value_.wide = value.c_str();
        length_ = value.size();
    } else if constexpr (std::is_same_v<D, _bstr_t>) {
        kind_ = Kind::WideObject;
        value_.wide = value.GetBSTR();
        length_ = value.length();
    } else if constexpr (std::is_same_v<D, std::string>) {
        kind_ = Kind::NarrowObject;
        value_.narrow = value.c_str();
    } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
        kind_ = Kind::Null;
    } else if constexpr (std::is_enum_v<D>) {
        SetInteger(static_cast<std::underlying_type_t<D>>(value));
    } else if constexpr (std::is_integral_v<D>) {
        SetInteger(value);
    } else if constexpr (std::is_same_v<D, double> || std::is_same_v<D, float>) {
        kind_ = Kind::Floating;
        value_.floating = value;
    } else if constexpr (std::is_pointer_v<D>) {
        kind_ = Kind::Pointer;
        value_.pointer = value;
    } else {
        static_assert(std::is_void_v<D>, "this type cannot be formatted");
    }
}
