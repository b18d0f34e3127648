#pragma once
// Writers that put UTF-16 text into glog's narrow streams as UTF-8.

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

#include "platform/WinTypes.h"
#include "platform/com/BstrT.h"

// Full length, embedded NULs included.
std::ostream& operator<<(std::ostream& out, const std::u16string& text);
// Up to the terminating NUL; null writes nothing.
std::ostream& operator<<(std::ostream& out, const char16_t* text);
// SysStringLen characters; a null _bstr_t writes nothing.
std::ostream& operator<<(std::ostream& out, const _bstr_t& text);

// Writes `length` UTF-16 units as UTF-8; text that cannot be converted is written as
// "utf8_log_failed: " and its ANSI form.
std::ostream& LogWriteUtf8(std::ostream& out, const char16_t* text, std::size_t length);

// An HRESULT in log form: the low 32 bits in lower-case hexadecimal, no "0x".
struct LogHr {
    explicit LogHr(HRESULT value) : hr(value) {}
    HRESULT hr;
};
std::ostream& operator<<(std::ostream& out, LogHr value);

// Receives one piece of a long text: (UTF-8 piece, source file, line).
using LogSink = std::function<void(const char*, const char*, int)>;

// Hands `text` to `sink` as UTF-8 in pieces of at most 25000 bytes; an empty or null text as
// "(empty string)". Always true.
bool LogLongText(const char16_t* text, const char* file, int line, const LogSink& sink);
