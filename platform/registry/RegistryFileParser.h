#pragma once
// Reads a root's file in the registry editor's export format into a key tree:
//
//   Windows Registry Editor Version 5.00
//   ; a comment
//   [HKEY_CURRENT_USER\SOFTWARE\Corvane]      a key (created with its parents)
//   @="default value"                         the key's default value
//   "Text"="C:\\Path with \"quotes\""         REG_SZ, with \\ and \" escapes
//   "Number"=dword:0000000a                   REG_DWORD
//   "Bytes"=hex:01,02,\                       REG_BINARY; a trailing backslash continues
//     03,04                                   the data on the next line
//   "Other"=hex(7):61,00,00,00,00,00          type 7 (REG_MULTI_SZ); hex(N): is any type
//   "Old"=-                                   deletes a value
//   [-HKEY_CURRENT_USER\SOFTWARE\Old]         deletes a key and its subkeys
//
// Lines are applied in order, as an import would. Values below a key deletion are ignored.
// The content is UTF-8 (with or without a byte order mark) or UTF-16LE with its byte order
// mark; a file of only white space is an empty root. A comment line goes with the key section
// or the value line that follows it (past deletions), or, after the last of them, with the
// file's format; blank lines are not kept.

#include <string>
#include <string_view>

#include "platform/registry/RegistryFileFormat.h"
#include "platform/registry/RegistryKey.h"

namespace platform {

class RegistryFileParser {
public:
    // Applies `content` to `root`, the root named `rootName`, and tells how the file was
    // written in `format`. False when the content is malformed, with `error` saying where and
    // why; `root` is then partly filled.
    static bool Parse(std::string_view content, std::u16string_view rootName, RegistryKey& root,
                      std::string& error, RegistryFileFormat& format);
    // The same, for a caller that has no use for the format.
    static bool Parse(std::string_view content, std::u16string_view rootName, RegistryKey& root,
                      std::string& error);

private:
    RegistryFileParser(std::u16string_view text, std::u16string_view rootName, RegistryKey& root,
                       RegistryFileFormat& format);

    bool Run();
    bool NextLine(std::u16string_view& line);
    bool ParseLine(std::u16string_view line);
    bool ParseSection(std::u16string_view line);
    bool ParseValue(std::u16string_view line);
    bool ParseData(std::u16string_view data, RegistryKey& key, std::u16string_view name);
    bool ParseHex(std::u16string_view data, DWORD type, RegistryKey& key, std::u16string_view name);
    bool Fail(std::string_view reason);

    std::u16string_view text_;
    std::u16string_view rootName_;
    RegistryKey& root_;
    std::size_t position_ = 0;
    int lineNumber_ = 0;
    bool inSection_ = false;
    RegistryKey* current_ = nullptr;  // null below a key deletion
    RegistryFileFormat& format_;
    RegistryKey::Comments comments_;  // comment lines not yet placed
    std::string error_;
};

}  // namespace platform
