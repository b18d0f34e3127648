/*
 * Converts UTF-16 text to UTF-8 for narrow log streams. Each operator<< finds its text's length
 * and passes it to LogWriteUtf8. LogLongText converts once and splits the bytes over several sink
 * calls. Text that fails to convert is written with a marker prefix rather than dropped.
 */
#include "CorvaneCommon/LogWriters.h"

#include <algorithm>
#include <string_view>

#include "platform/text/CodePage.h"

namespace {

constexpr std::size_t kLongTextPiece = 25000;

// The UTF-8 form of a text; text that is not valid UTF-16 gives the failure form.
std::string LogUtf8(std::u16string_view text) {
    std::string utf8;
    // A result of exactly "?" also counts as a failed conversion.
    if (platform::TryUtf16ToUtf8(text, utf8) && utf8 != "?") {
        return utf8;
    }
    // The fallback stops at the first NUL, so an embedded NUL and everything after it are not
    // written.
    const std::u16string_view upToNul = text.substr(0, text.find(u'\0'));
    return "utf8_log_failed: " + platform::Utf16ToUtf8(upToNul);
}

}  // namespace

std::ostream& LogWriteUtf8(std::ostream& out, const char16_t* text, std::size_t length) {
    if (text != nullptr && length != 0) {
        out << LogUtf8(std::u16string_view(text, length));
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const std::u16string& text) {
    return LogWriteUtf8(out, text.data(), text.size());
}

std::ostream& operator<<(std::ostream& out, const char16_t* text) {
    return LogWriteUtf8(out, text, platform::WideLength(text));
}

std::ostream& operator<<(std::ostream& out, const _bstr_t& text) {
    return LogWriteUtf8(out, text.GetBSTR(), text.length());
}

std::ostream& operator<<(std::ostream& out, LogHr value) {
    // The flags are saved and restored so that hex mode does not carry over to later numbers on
    // the same stream.
    const auto flags = out.flags();
    out << std::hex << std::nouppercase << HResultBits(value.hr);
    out.flags(flags);
    return out;
}

bool LogLongText(const char16_t* text, const char* file, int line, const LogSink& sink) {
    const std::size_t length = platform::WideLength(text);
    const std::string utf8 = length == 0 ? std::string() : LogUtf8({text, length});
    if (utf8.empty()) {
        sink("(empty string)", file, line);
        return true;
    }
    // Example: 60000 bytes go out as pieces of 25000, 25000 and 10000 bytes, each with the same
    // file and line.
    for (std::size_t start = 0; start < utf8.size(); start += kLongTextPiece) {
        const std::string piece = utf8.substr(start, kLongTextPiece);
        sink(piece.c_str(), file, line);
    }
    return true;
}
