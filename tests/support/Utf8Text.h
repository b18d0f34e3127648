#pragma once
// UTF-8 bytes of a UTF-16 text, for comparing with what a test reads from files and the wire.

#include <string>
#include <string_view>

#include "platform/text/CodePage.h"

namespace testsupport {

inline std::string Utf8(std::u16string_view text) {
    return platform::Utf16ToUtf8(text);
}

}  // namespace testsupport
