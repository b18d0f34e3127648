/*
 * Expands %NAME% references in UTF-16 text. Each name is converted to UTF-8, looked up in the
 * process environment, and its value converted back. ExpandEnvironmentStringsW wraps this with the
 * platform's buffer-size convention.
 */
#include "platform/system/Environment.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "platform/LastError.h"
#include "platform/text/CodePage.h"

extern char** environ;

namespace platform {

namespace {

bool EqualsNoCase(std::string_view left, std::string_view right) {
    // Folds only ASCII a to z to upper case ('a' minus 32 is 'A'), so every other byte, UTF-8 ones
    // included, must match exactly.
    const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [&](char a, char b) { return fold(a) == fold(b); });
}

std::optional<std::string> Variable(const std::string& name) {
    // A name holding '=' is never looked up, since no entry's name, which ends at the entry's
    // first '=', can contain one.
    if (name.find('=') != std::string::npos) {
        return std::nullopt;
    }
    // An exact match comes first; the scan of environ below is the case-insensitive fallback and
    // takes the first entry that matches.
    if (const char* value = std::getenv(name.c_str())) {
        return value;
    }
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        if (equals != std::string_view::npos && EqualsNoCase(text.substr(0, equals), name)) {
            return std::string(text.substr(equals + 1));
        }
    }
    return std::nullopt;
}

}  // namespace

std::u16string ExpandEnvironment(std::u16string_view text) {
    std::u16string expanded;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t open = text.find(u'%', position);
        const std::size_t close =
            open == std::u16string_view::npos ? open : text.find(u'%', open + 1);
        // With no '%' left, or an opening '%' with no closing one, the rest is copied as written.
        if (close == std::u16string_view::npos) {
            expanded += text.substr(position);
            break;
        }
        expanded += text.substr(position, open - position);
        const std::u16string_view name = text.substr(open + 1, close - open - 1);
        const std::optional<std::string> value =
            name.empty() ? std::nullopt : Variable(Utf16ToUtf8(name));
        if (value) {
            expanded += Utf8ToUtf16(*value);
            position = close + 1;
        } else {
            // The closing "%" may open the next reference.
            expanded += text.substr(open, close - open);
            // E.g. "%X%HOME%" with X unset: "%X" is copied and the scan resumes at the second '%',
            // so "%HOME%" still expands.
            position = close;
        }
    }
    return expanded;
}

}  // namespace platform

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size) {
    if (source == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string expanded = platform::ExpandEnvironment(source);
    // The count includes the NUL, so a caller passing size 0 learns the length to allocate and can
    // call again.
    const auto needed = static_cast<DWORD>(expanded.size() + 1);
    if (destination != nullptr && size >= needed) {
        std::copy(expanded.begin(), expanded.end(), destination);
        destination[expanded.size()] = 0;
    }
    return needed;
}
