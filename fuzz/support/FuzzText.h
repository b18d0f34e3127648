#pragma once
// Texts made from fuzzed bytes.

#include <string>
#include <string_view>

namespace fuzzsupport {

// The bytes as UTF-16LE units, two bytes a unit (an odd last byte is dropped): any sequence of
// units, lone surrogates and NULs included.
std::u16string Utf16Units(std::string_view bytes);

// The text up to its first NUL: what a CStdStr keeps of it when it is copied or assigned.
std::u16string_view UpToNul(std::u16string_view text);

}  // namespace fuzzsupport
