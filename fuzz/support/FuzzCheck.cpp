/*
 * Reports broken properties and turns bytes or UTF-16 units into printable ASCII for the messages.
 * FailCheck writes the location, the failed condition and its detail to stderr, flushes, then
 * aborts. FailException, reached from Completes, sends an unexpected exception through FailCheck
 * the same way.
 */
#include "fuzz/support/FuzzCheck.h"

#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

void FailCheck(const char* file, int line, const char* condition, const std::string& detail) {
    std::fprintf(stderr, "\n%s:%d: property broken: %s\n%s\n", file, line, condition,
                 detail.c_str());
    std::fflush(stderr);
    // abort runs no exit handlers, so the flush above is what gets the message out.
    std::abort();
}

std::string Printable(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, so a literal backslash in the data cannot be mistaken for
        // an escape: byte 0x5C shows as \x5c.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            text += escape;
        }
    }
    return text;
}

std::string Printable(std::u16string_view text) {
    std::string shown;
    for (const char16_t unit : text) {
        if (unit >= 0x20 && unit < 0x7F && unit != u'\\') {
            shown += static_cast<char>(unit);
        } else {
            char escape[12];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
            shown += escape;
        }
    }
    return shown;
}

namespace detail {

void FailException(const char* what, const std::string& kind) {
    FailCheck(__FILE__, __LINE__, what, "threw " + kind);
}

}  // namespace detail

}  // namespace fuzzsupport
