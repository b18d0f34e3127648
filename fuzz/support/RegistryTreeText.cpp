/*
 * Renders a registry key tree depth first into one string. For each key it writes its section
 * comments (when asked), its bracketed path, then each value preceded by that value's comments,
 * and then recurses into each subkey. A child's path is the parent's path plus a backslash and the
 * child's printable name. The root gets the empty path, so it prints as "[]" and a child "Run" as
 * "[\Run]". RegistryFormatText puts a file format on a single line.
 */
#include "fuzz/support/RegistryTreeText.h"

#include <cstdio>

#include "fuzz/support/FuzzCheck.h"

namespace fuzzsupport {

namespace {

void AppendComments(std::string& text, const platform::RegistryKey::Comments* lines) {
    // ValueComments hands back a pointer that may be null; a null list adds no lines.
    if (lines == nullptr) {
        return;
    }
    for (const std::u16string& line : *lines) {
        text += "  ;" + Printable(line) + "\n";
    }
}

void AppendValue(std::string& text, const std::u16string& name,
                 const platform::RegistryValue& value) {
    // The type is written as a decimal number, followed by the data bytes.
    text += "  \"" + Printable(name) + "\" type " + std::to_string(value.type) + ":";
    for (const BYTE byte : value.data) {
        char hex[4];
        // The buffer holds four chars: a space, two hex digits and the terminating NUL. For
        // example, byte 10 gives " 0a".
        std::snprintf(hex, sizeof hex, " %02x", byte);
        text += hex;
    }
    text += "\n";
}

void AppendKey(std::string& text, const platform::RegistryKey& key, const std::string& path,
               bool withComments) {
    if (withComments) {
        AppendComments(text, &key.SectionComments());
    }
    text += "[" + path + "]\n";
    for (const auto& [name, value] : key.AllValues()) {
        if (withComments) {
            AppendComments(text, key.ValueComments(name));
        }
        AppendValue(text, name, value);
    }
    for (const auto& [name, subkey] : key.AllSubkeys()) {
        AppendKey(text, *subkey, path + "\\" + Printable(name), withComments);
    }
}

}  // namespace

std::string RegistryTreeText(const platform::RegistryKey& root, bool withComments) {
    std::string text;
    AppendKey(text, root, "", withComments);
    return text;
}

std::string RegistryFormatText(const platform::RegistryFileFormat& format) {
    // The encoding is written as the integer value of its enum.
    std::string text = "encoding " + std::to_string(static_cast<int>(format.encoding)) +
                       (format.crlf ? ", CRLF" : ", LF") + ", closing comments:";
    for (const std::u16string& line : format.closingComments) {
        text += " ;" + Printable(line);
    }
    return text;
}

}  // namespace fuzzsupport
