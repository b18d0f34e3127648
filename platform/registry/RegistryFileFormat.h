#pragma once
// How a root's file was written, so that a change writes it back the same way: its encoding,
// its line ends, and the comment lines after its last entry. The comment lines before a key's
// section or a value stay with that key or value in the tree (RegistryKey::Comments).

#include <string>
#include <vector>

namespace platform {

struct RegistryFileFormat {
    enum class Encoding { Utf8, Utf8WithByteOrderMark, Utf16LE };

    Encoding encoding = Encoding::Utf8;
    bool crlf = false;
    std::vector<std::u16string> closingComments;
};

}  // namespace platform
