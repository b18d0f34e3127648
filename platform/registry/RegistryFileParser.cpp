/*
 * Decodes the file's bytes to UTF-16, then applies export-format lines one at a time to a
 * RegistryKey tree. Parse builds a parser over the decoded text. Run checks the header and sends
 * each line, by its first character, to ParseSection or ParseValue; ParseData and ParseHex turn
 * the data part into a RegistryValue. The shared state is current_, the key chosen by the last
 * section or null below a deletion, and comments_, the comment lines waiting for their entry.
 * NextLine advances position_ and lineNumber_, which error messages and hex continuation lines
 * both depend on.
 */
#include "platform/registry/RegistryFileParser.h"

#include <vector>

#include "platform/registry/Registry.h"
#include "platform/text/CodePage.h"

namespace platform {

namespace {

// Compared after Trim, with exact case.
constexpr std::u16string_view kHeader = u"Windows Registry Editor Version 5.00";

// Trims spaces, tabs and carriage returns at both ends; the carriage return lets CRLF files parse
// like LF ones. An all-blank line gives an empty view.
std::u16string_view Trim(std::u16string_view text) {
    const auto first = text.find_first_not_of(u" \t\r");
    if (first == std::u16string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(u" \t\r") - first + 1);
}

// Equality is derived from RegistryNameLess (neither orders before the other), so names match
// under the tree's own case rules.
bool NamesEqual(std::u16string_view left, std::u16string_view right) {
    const RegistryNameLess less;
    return !less(left, right) && !less(right, left);
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && NamesEqual(text.substr(0, prefix.size()), prefix);
}

// Reads 1 to `maxDigits` hexadecimal digits, the whole of `digits`.
bool ParseHexNumber(std::u16string_view digits, std::size_t maxDigits, DWORD& value) {
    // The digit limit keeps the value in range: 8 digits always fit a DWORD, 2 fit a byte.
    // "0000000a" gives 10. Empty text, a sign or a "0x" prefix is rejected.
    if (digits.empty() || digits.size() > maxDigits) {
        return false;
    }
    value = 0;
    for (const char16_t c : digits) {
        const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                          : c >= u'a' && c <= u'f' ? c - u'a' + 10
                          : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                   : -1;
        if (digit < 0) {
            return false;
        }
        value = value * 16 + static_cast<DWORD>(digit);
    }
    return true;
}

// Reads the quoted text that starts at `position`, undoing the \\ and \" escapes; leaves
// `position` after the closing quote. False when the quote is not closed or an escape is
// unknown.
bool ReadQuoted(std::u16string_view line, std::size_t& position, std::u16string& text) {
    text.clear();
    // `position` starts on the opening quote, so the pre-increment skips it.
    for (++position; position < line.size(); ++position) {
        const char16_t c = line[position];
        if (c == u'"') {
            ++position;
            return true;
        }
        if (c == u'\\') {
            if (++position == line.size() || (line[position] != u'\\' && line[position] != u'"')) {
                return false;
            }
        }
        text += line[position];
    }
    return false;
}

bool Decode(std::string_view content, std::u16string& text, std::string& error,
            RegistryFileFormat::Encoding& encoding) {
    encoding = RegistryFileFormat::Encoding::Utf8;
    // UTF-16LE is recognised only by its FF FE byte order mark; everything else is read as UTF-8,
    // with an optional EF BB BF mark.
    if (content.size() >= 2 && content[0] == '\xFF' && content[1] == '\xFE') {
        encoding = RegistryFileFormat::Encoding::Utf16LE;
        if (content.size() % 2 != 0) {
            error = "odd number of bytes in UTF-16 text";
            return false;
        }
        for (std::size_t i = 2; i < content.size(); i += 2) {
            // Little-endian, low byte first: the bytes 41 00 give u'A'.
            text += static_cast<char16_t>(static_cast<unsigned char>(content[i]) |
                                          static_cast<unsigned char>(content[i + 1]) << 8);
        }
        std::string unused;
        // Text that cannot be converted to UTF-8 is rejected, so the writer can always re-encode
        // what was read.
        if (!TryUtf16ToUtf8(text, unused)) {
            error = "not valid UTF-16 text";
            return false;
        }
        return true;
    }
    if (content.starts_with("\xEF\xBB\xBF")) {
        encoding = RegistryFileFormat::Encoding::Utf8WithByteOrderMark;
        content.remove_prefix(3);
    }
    if (!TryUtf8ToUtf16(content, text)) {
        error = "not valid UTF-8 text";
        return false;
    }
    return true;
}

}  // namespace

bool RegistryFileParser::Parse(std::string_view content, std::u16string_view rootName,
                               RegistryKey& root, std::string& error, RegistryFileFormat& format) {
    // Reset so that closing comments and flags from an earlier call do not survive.
    format = RegistryFileFormat();
    std::u16string text;
    if (!Decode(content, text, error, format.encoding)) {
        return false;
    }
    const std::size_t firstBreak = text.find(u'\n');
    // The line-end style is taken from the first line alone. A file with no newline counts as LF.
    format.crlf =
        firstBreak != std::u16string::npos && firstBreak > 0 && text[firstBreak - 1] == u'\r';
    RegistryFileParser parser(text, rootName, root, format);
    const bool parsed = parser.Run();
    // Copied on success too, which leaves `error` empty.
    error = parser.error_;
    return parsed;
}

bool RegistryFileParser::Parse(std::string_view content, std::u16string_view rootName,
                               RegistryKey& root, std::string& error) {
    RegistryFileFormat unused;
    return Parse(content, rootName, root, error, unused);
}

RegistryFileParser::RegistryFileParser(std::u16string_view text, std::u16string_view rootName,
                                       RegistryKey& root, RegistryFileFormat& format)
    : text_(text), rootName_(rootName), root_(root), format_(format) {}

bool RegistryFileParser::Run() {
    // A file of only white space is an empty root; the format keeps the decoded encoding.
    if (text_.find_first_not_of(u" \t\r\n") == std::u16string_view::npos) {
        return true;
    }
    std::u16string_view line;
    NextLine(line);
    if (Trim(line) != kHeader) {
        return Fail("the first line is not \"Windows Registry Editor Version 5.00\"");
    }
    while (NextLine(line)) {
        if (!ParseLine(line)) {
            return false;
        }
    }
    format_.closingComments = std::move(comments_);
    return true;
}

bool RegistryFileParser::NextLine(std::u16string_view& line) {
    if (position_ >= text_.size()) {
        return false;
    }
    // On a last line with no newline, find gives npos and min caps it at the end. position_ then
    // passes the size and the next call returns false. A line keeps its carriage return; Trim
    // removes it where needed.
    const std::size_t end = std::min(text_.find(u'\n', position_), text_.size());
    line = text_.substr(position_, end - position_);
    position_ = end + 1;
    ++lineNumber_;
    return true;
}

bool RegistryFileParser::ParseLine(std::u16string_view raw) {
    const std::u16string_view line = Trim(raw);
    if (line.empty()) {
        return true;
    }
    if (line.front() == u';') {
        // A comment keeps no carriage return at its end: the writer ends each line itself.
        comments_.emplace_back(raw.substr(0, raw.find_last_not_of(u'\r') + 1));
        return true;
    }
    if (line.front() == u'[') {
        return ParseSection(line);
    }
    if (line.front() == u'"' || line.front() == u'@') {
        return ParseValue(line);
    }
    return Fail("unexpected text");
}

bool RegistryFileParser::ParseSection(std::u16string_view line) {
    if (line.back() != u']') {
        return Fail("a key line must end with \"]\"");
    }
    std::u16string_view path = line.substr(1, line.size() - 2);
    const bool remove = path.starts_with(u'-');
    std::vector<std::u16string_view> parts;
    // `<=` pushes the last part even when it is empty. "HKCU\A\B" gives HKCU, A, B; "HKCU\A\"
    // gives HKCU, A and an empty part, dropped below.
    for (std::size_t start = remove ? 1 : 0; start <= path.size();) {
        const std::size_t end = std::min(path.find(u'\\', start), path.size());
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    // Only one trailing backslash is tolerated; an inner empty part, as in "A\\B", fails in the
    // loop.
    if (parts.size() > 1 && parts.back().empty()) {
        parts.pop_back();
    }
    if (!NamesEqual(parts.front(), rootName_)) {
        return Fail("a key outside " + Utf16ToUtf8(rootName_));
    }
    if (remove && parts.size() == 1) {
        return Fail("the root cannot be deleted");
    }
    // The tree is walked recursively, so its depth is bounded.
    if (parts.size() - 1 > kMaxRegistryKeyDepth) {
        return Fail("keys nested more than 512 levels deep");
    }
    // Also set for a deletion, so the value lines under it are accepted and then dropped.
    inSection_ = true;
    current_ = &root_;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].empty()) {
            return Fail("an empty key name");
        }
        // A deletion walks with FindSubkey and removes only the last part. A missing parent gives
        // null and stops the walk with nothing removed. current_ is null after any deletion.
        if (remove && i + 1 == parts.size()) {
            current_->RemoveSubkey(parts[i]);
            current_ = nullptr;
        } else if (remove) {
            current_ = current_->FindSubkey(parts[i]);
        } else {
            bool created = false;
            // Existing keys are reused, so a section that appears twice merges its values.
            current_ = &current_->CreateSubkey(parts[i], created);
        }
        if (current_ == nullptr) {
            break;
        }
    }
    // After a deletion the pending comments stay in comments_ and go to the next entry.
    if (!remove) {
        current_->SectionComments().insert(current_->SectionComments().end(), comments_.begin(),
                                           comments_.end());
        comments_.clear();
    }
    return true;
}

bool RegistryFileParser::ParseValue(std::u16string_view line) {
    std::size_t position = 0;
    std::u16string name;
    if (line.front() == u'@') {
        position = 1;
    } else if (!ReadQuoted(line, position, name)) {
        return Fail("a value name without its closing quote, or with an unknown escape");
    }
    // Spaces are allowed on both sides of "=".
    const std::u16string_view rest = Trim(line.substr(position));
    if (!rest.starts_with(u'=')) {
        return Fail("\"=\" expected after the value name");
    }
    // Checked after the name, so a malformed name is reported first.
    if (!inSection_) {
        return Fail("a value before the first key");
    }
    // A fresh key local to this call: values below a deletion are fully checked, applied to it and
    // thrown away.
    RegistryKey ignored;
    return ParseData(Trim(rest.substr(1)), current_ != nullptr ? *current_ : ignored, name);
}

bool RegistryFileParser::ParseData(std::u16string_view data, RegistryKey& key,
                                   std::u16string_view name) {
    // Returns before the comment step, so comments above a value deletion wait for the next entry.
    if (data == u"-") {
        key.RemoveValue(name);
        return true;
    }
    // The value's comments go with it; below a key deletion they wait for the next entry.
    if (&key == current_) {
        key.AddValueComments(name, comments_);
        comments_.clear();
    }
    if (data.starts_with(u'"')) {
        std::size_t position = 0;
        std::u16string text;
        // The closing quote must end the data: "a"x fails.
        if (!ReadQuoted(data, position, text) || position != data.size()) {
            return Fail("a text value must be one quoted text, with \\\\ and \\\" escapes");
        }
        key.SetValue(name, RegistryValue::FromText(REG_SZ, text));
        return true;
    }
    if (StartsWithNoCase(data, u"dword:")) {
        DWORD number = 0;
        if (!ParseHexNumber(data.substr(6), 8, number)) {
            return Fail("dword: needs 1 to 8 hexadecimal digits");
        }
        // Stored little-endian: dword:0000000a becomes the bytes 0a 00 00 00.
        key.SetValue(name, {REG_DWORD,
                            {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8),
                             static_cast<BYTE>(number >> 16), static_cast<BYTE>(number >> 24)}});
        return true;
    }
    if (StartsWithNoCase(data, u"hex:")) {
        return ParseHex(data.substr(4), REG_BINARY, key, name);
    }
    // hex(7):61,00 yields the type digits "7" and the data "61,00". Type digits that fail
    // ParseHexNumber fall through to "unknown value data".
    const std::size_t close = data.find(u"):");
    DWORD type = 0;
    if (StartsWithNoCase(data, u"hex(") && close != std::u16string_view::npos &&
        ParseHexNumber(data.substr(4, close - 4), 8, type)) {
        return ParseHex(data.substr(close + 2), type, key, name);
    }
    return Fail("unknown value data");
}

bool RegistryFileParser::ParseHex(std::u16string_view data, DWORD type, RegistryKey& key,
                                  std::u16string_view name) {
    std::u16string all(data);
    // The data was trimmed, so a trailing backslash is the last character. It is removed and the
    // next line, trimmed, is appended. NextLine advances lineNumber_, so errors point at the last
    // line read.
    while (!all.empty() && all.back() == u'\\') {
        all.pop_back();
        std::u16string_view next;
        if (!NextLine(next)) {
            return Fail("the data continues past the end of the file");
        }
        all += Trim(next);
    }
    RegistryValue value{type, {}};
    // "01, 02,03" gives 01 02 03, with spaces trimmed. A trailing comma leaves an empty last
    // token, which ends the loop. "hex:" gives no bytes. An empty token in the middle, as in
    // "01,,02", fails.
    for (std::size_t start = 0; start <= all.size();) {
        const std::size_t end = std::min(all.find(u',', start), all.size());
        const std::u16string_view token = Trim(std::u16string_view(all).substr(start, end - start));
        DWORD byte = 0;
        if (token.empty() && end == all.size()) {
            break;
        }
        if (!ParseHexNumber(token, 2, byte)) {
            return Fail("hexadecimal data must be bytes of two digits, separated by commas");
        }
        value.data.push_back(static_cast<BYTE>(byte));
        start = end + 1;
    }
    key.SetValue(name, std::move(value));
    return true;
}

bool RegistryFileParser::Fail(std::string_view reason) {
    // lineNumber_ counts from 1, the header line.
    error_ = "line " + std::to_string(lineNumber_) + ": " + std::string(reason);
    return false;
}

}  // namespace platform
