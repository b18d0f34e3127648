/*
 * Derives the user's interface language from the locale environment variables, keeping only the
 * leading ASCII letters of the first one that is set.
 */
#include "platform/text/UILanguage.h"

#include <stdlib.h>

#include <string>

#include "platform/text/CodePage.h"

namespace platform {

namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::u16string UserUILanguageName() {
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(variable);
        if (value == nullptr || *value == '\0') {
            continue;
        }
        const std::string text(value);
        std::string name;
        for (std::size_t i = 0; i < text.size() && IsAsciiLetter(text[i]); ++i) {
            name += text[i];
        }
        // A set variable with no usable name ends the search instead of falling through to the
        // next, so LC_ALL=C gives "en" even when LANG is set.
        if (name.empty() || name == "C" || name == "POSIX") {
            break;
        }
        return Utf8ToUtf16(name);
    }
    return u"en";
}

}  // namespace platform
