#pragma once
// Writes a key tree as a root's file in the registry editor's export format, in the encoding
// and with the line ends of its format (UTF-8 without a byte order mark and "\n" for a new
// file): the header line, then one section per key in name order, each key before its subkeys,
// each comment line before the section or value it stood before, and the format's closing
// comments last. The root's section appears only when the root holds values or comments. A
// REG_SZ value is written as quoted text when it is one line of text ending in its only NUL,
// a REG_DWORD of four bytes as dword:, every other value as hex: (REG_BINARY) or hex(N):.
// Hexadecimal data is wrapped at 80 columns with line continuations.

#include <string>
#include <string_view>

#include "platform/registry/RegistryFileFormat.h"
#include "platform/registry/RegistryKey.h"

namespace platform {

class RegistryFileWriter {
public:
    static std::string Write(const RegistryKey& root, std::u16string_view rootName,
                             const RegistryFileFormat& format = {});

private:
    void WriteKey(const RegistryKey& key, const std::u16string& path, bool isRoot);
    void WriteComments(const RegistryKey::Comments& lines);
    void WriteValue(std::u16string_view name, const RegistryValue& value);
    void WriteHex(const RegistryValue& value, std::size_t column);

    std::u16string text_;
};

}  // namespace platform
