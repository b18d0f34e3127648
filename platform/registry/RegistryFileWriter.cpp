/*
 * Turns a key tree back into export-format text that RegistryFileParser reads to the same tree.
 * Write starts with the header and calls WriteKey, which recursively writes each key's comments,
 * section line and values, then its subkeys, in the order AllValues and AllSubkeys give.
 * WriteValue picks quoted text, dword or hex for each value, and WriteHex wraps long byte lists.
 * text_ is built with LF line ends only; Write converts it to CRLF if the format asks, then
 * encodes it as the format's encoding.
 */
#include "platform/registry/RegistryFileWriter.h"

#include "platform/registry/Registry.h"
#include "platform/text/CodePage.h"

namespace platform {

namespace {

constexpr std::size_t kLineWidth = 80;

void AppendQuoted(std::u16string& text, std::u16string_view value) {
    text += u'"';
    for (const char16_t c : value) {
        if (c == u'\\' || c == u'"') {
            text += u'\\';
        }
        text += c;
    }
    text += u'"';
}

// The text of a REG_SZ value that can be written between quotes: whole UTF-16 units, ending
// in its only NUL, without line breaks, and convertible to UTF-8.
bool AsQuotableText(const RegistryValue& value, std::u16string& text) {
    // The text "A" is stored as 41 00 00 00; the loop stops before the last two bytes, the
    // terminator. A value that fails any rule is written as hex(1): instead.
    const std::size_t size = value.data.size();
    if (value.type != REG_SZ || size < 2 || size % 2 != 0) {
        return false;
    }
    text.clear();
    for (std::size_t i = 0; i + 2 < size; i += 2) {
        text += static_cast<char16_t>(value.data[i] | value.data[i + 1] << 8);
    }
    std::string unused;
    return value.data[size - 2] == 0 && value.data[size - 1] == 0 &&
           text.find_first_of(std::u16string_view(u"\0\r\n", 3)) == std::u16string::npos &&
           TryUtf16ToUtf8(text, unused);
}

std::u16string HexText(DWORD number, int digits) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string text;
    // Fixed width, most significant digit first: HexText(10, 8) gives "0000000a".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        text += kDigits[(number >> shift) & 0xF];
    }
    return text;
}

std::u16string TypeText(DWORD type) {
    std::u16string digits = HexText(type, 8);
    // Strips leading zeros but keeps the last digit: 7 gives "7", and 0 gives "0" because npos is
    // capped at size - 1.
    return digits.substr(std::min(digits.find_first_not_of(u'0'), digits.size() - 1));
}

// text_ holds only LF line ends and stored comments carry no carriage return, so no line gets a
// doubled CR.
std::u16string WithCrlf(std::u16string_view text) {
    std::u16string result;
    result.reserve(text.size() + text.size() / 16);
    for (const char16_t c : text) {
        if (c == u'\n') {
            result += u'\r';
        }
        result += c;
    }
    return result;
}

std::string Encode(std::u16string_view text, RegistryFileFormat::Encoding encoding) {
    switch (encoding) {
        case RegistryFileFormat::Encoding::Utf16LE: {
            // FF FE byte order mark, then each unit low byte first, as Decode expects.
            std::string bytes = "\xFF\xFE";
            bytes.reserve(2 + 2 * text.size());
            for (const char16_t unit : text) {
                bytes += static_cast<char>(unit & 0xFF);
                bytes += static_cast<char>(unit >> 8);
            }
            return bytes;
        }
        case RegistryFileFormat::Encoding::Utf8WithByteOrderMark:
            return "\xEF\xBB\xBF" + Utf16ToUtf8(text);
        case RegistryFileFormat::Encoding::Utf8:
            break;
    }
    return Utf16ToUtf8(text);
}

}  // namespace

std::string RegistryFileWriter::Write(const RegistryKey& root, std::u16string_view rootName,
                                      const RegistryFileFormat& format) {
    RegistryFileWriter writer;
    writer.text_ = u"Windows Registry Editor Version 5.00\n";
    writer.WriteKey(root, std::u16string(rootName), true);
    // A blank line separates the closing comments from the last entry.
    if (!format.closingComments.empty()) {
        writer.text_ += u'\n';
        writer.WriteComments(format.closingComments);
    }
    return Encode(format.crlf ? WithCrlf(writer.text_) : writer.text_, format.encoding);
}

void RegistryFileWriter::WriteComments(const RegistryKey::Comments& lines) {
    for (const std::u16string& line : lines) {
        text_ += line + u'\n';
    }
}

void RegistryFileWriter::WriteKey(const RegistryKey& key, const std::u16string& path, bool isRoot) {
    // The root's section is left out when it has no values or comments. A subkey's section is
    // always written, even when empty, so an empty key survives a re-read: the parser creates a
    // key for each section.
    if (!isRoot || !key.AllValues().empty() || !key.SectionComments().empty()) {
        text_ += u'\n';
        WriteComments(key.SectionComments());
        text_ += u"[" + path + u"]\n";
    }
    for (const auto& [name, value] : key.AllValues()) {
        if (const RegistryKey::Comments* comments = key.ValueComments(name)) {
            WriteComments(*comments);
        }
        WriteValue(name, value);
    }
    for (const auto& [name, subkey] : key.AllSubkeys()) {
        // Joined with a backslash, the separator ParseSection splits on.
        WriteKey(*subkey, path + u"\\" + name, false);
    }
}

void RegistryFileWriter::WriteValue(std::u16string_view name, const RegistryValue& value) {
    // Lets WriteHex know how many columns the name and prefix already use.
    const std::size_t lineStart = text_.size();
    if (name.empty()) {
        text_ += u'@';
    } else {
        AppendQuoted(text_, name);
    }
    text_ += u'=';
    std::u16string text;
    if (AsQuotableText(value, text)) {
        AppendQuoted(text_, text);
    } else if (value.type == REG_DWORD && value.data.size() == 4) {
        // BYTE promotes to int. The top byte is cast to DWORD first so the shift by 24 stays
        // unsigned; a DWORD of another size falls through to hex(4):.
        const DWORD number = value.data[0] | value.data[1] << 8 | value.data[2] << 16 |
                             static_cast<DWORD>(value.data[3]) << 24;
        text_ += u"dword:" + HexText(number, 8);
    } else {
        text_ += value.type == REG_BINARY ? u"hex:" : u"hex(" + TypeText(value.type) + u"):";
        WriteHex(value, text_.size() - lineStart);
    }
    text_ += u'\n';
}

void RegistryFileWriter::WriteHex(const RegistryValue& value, std::size_t column) {
    for (std::size_t i = 0; i < value.data.size(); ++i) {
        text_ += HexText(value.data[i], 2);
        column += 2;
        if (i + 1 < value.data.size()) {
            text_ += u',';
            column += 1;
            // Wraps once the line holds 77 or more characters, writing a backslash and a two-space
            // indent that ParseHex trims away. The last byte gets no comma, so a value never ends
            // in a backslash.
            if (column + 3 >= kLineWidth) {
                text_ += u"\\\n  ";
                column = 2;
            }
        }
    }
}

}  // namespace platform
