#pragma once
// Letter case of A to Z in UTF-16 text, as the platform compares names (registry keys,
// ProgIDs, member names): other characters keep their case.

#include <string_view>

namespace platform {

constexpr char16_t LowerAZ(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

constexpr bool EqualsIgnoringCaseAZ(std::u16string_view left, std::u16string_view right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (LowerAZ(left[i]) != LowerAZ(right[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace platform
