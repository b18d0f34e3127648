/*
 * Checks that RegistryFileParser turns registry-editor text into a RegistryKey tree and that
 * RegistryFileWriter turns a tree back into such text. Parsed trees are checked through ValueAt
 * lookups, or turned into text by Dump and compared, so two trees can be compared without an
 * equality on keys. The parser cases cover UTF-8, UTF-8 with a byte order mark and UTF-16LE input,
 * names that ignore case, deletion lines, continued hex lines, and malformed input reported with
 * its line number. The writer cases check its exact output, that what it writes reads back the
 * same, and that comments survive a second round trip. The last cases check the nesting limit and
 * parse random input.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryFileParser.h"
#include "platform/registry/RegistryFileWriter.h"
#include "platform/text/CodePage.h"

namespace {

using platform::RegistryFileParser;
using platform::RegistryFileWriter;
using platform::RegistryKey;
using platform::RegistryValue;

// The root name given to both the parser and the writer. Key lines must start with it in any case,
// and a line under another root such as HKEY_LOCAL_MACHINE is rejected.
constexpr std::u16string_view kRoot = u"HKEY_CURRENT_USER";

// Lays the number out as four bytes, lowest first, as REG_DWORD data is stored; for example 10
// gives {10, 0, 0, 0}.
RegistryValue DwordValue(DWORD number) {
    return {REG_DWORD,
            {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8),
             static_cast<BYTE>(number >> 16), static_cast<BYTE>(number >> 24)}};
}

// The value at "path\\name" of `root`, or null.
const RegistryValue* ValueAt(RegistryKey& root, const std::vector<std::u16string>& path,
                             std::u16string_view name) {
    // Find gives null for a missing path, which ends the lookup before FindValue.
    RegistryKey* key = root.Find(path);
    return key == nullptr ? nullptr : key->FindValue(name);
}

// Everything below `key`, as text, to compare trees.
std::string Dump(const RegistryKey& key, const std::string& indent = "") {
    // At each level the values come first and then the subkeys, each subkey two spaces deeper. The
    // order follows AllValues and AllSubkeys, so two trees with the same contents give the same
    // text.
    std::string text;
    for (const auto& [name, value] : key.AllValues()) {
        // Writes the type as a decimal number, then each data byte in decimal followed by a comma,
        // so a DWORD 10 named "n" becomes "n=<type>:10,0,0,0,".
        text += indent + platform::Utf16ToUtf8(name) + "=" + std::to_string(value.type) + ":";
        for (BYTE b : value.data) {
            text += std::to_string(b) + ",";
        }
        text += "\n";
    }
    for (const auto& [name, subkey] : key.AllSubkeys()) {
        text += indent + "[" + platform::Utf16ToUtf8(name) + "]\n" + Dump(*subkey, indent + "  ");
    }
    return text;
}

// The input covers a default value written as @, escaped backslashes and quotes in names and data,
// a dword with fewer than eight digits, a hex list continued over lines with spaces and a tab,
// several hex(n) types, and a value removed by a later "=-" line in other case. It also has a key
// written in lower case and then deleted by a "[-...]" line, values that follow that deletion, and
// a key line with a trailing backslash that names the settings key again.
const char kHandWritten[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; settings of the product\r\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Corvane Vantrel]\r\n"
    "@=\"default\"\r\n"
    "\"Path\"=\"C:\\\\Program Files\\\\\\\"x\\\"\"\r\n"
    "\"Quote \\\"name\\\"\"=\"\"\r\n"
    "\"Number\"=dword:0000000A\r\n"
    "\"Short\"=dword:1f\r\n"
    "\"Bytes\"=hex:01,02,\\\r\n"
    "    03 , 04,\\\r\n"
    "\t05\r\n"
    "\"Expand\"=hex(2):25,00,58,00,25,00,00,00\r\n"
    "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
    "\"Big\"=hex(b):01,00,00,00,00,00,00,80\r\n"
    "\"Nothing\"=hex(0):\r\n"
    "\"Gone\"=\"soon\"\r\n"
    "\"GONE\"=-\r\n"
    "  ; an indented comment\r\n"
    "[hkey_current_user\\software\\CORVANE\\Old\\Deeper]\r\n"
    "\"x\"=dword:00000001\r\n"
    "[-HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\old]\r\n"
    "\"ignored\"=hex:01,\\\r\n"
    "  02\r\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Corvane Vantrel\\]\r\n"
    "\"later\"=\"value\"\r\n";

TEST(RegistryFileParser, ReadsAHandWrittenFile) {
    RegistryKey root;
    std::string error;
    ASSERT_TRUE(RegistryFileParser::Parse(kHandWritten, kRoot, root, error)) << error;
    // The path is written in a different case from the file, so the lookups below also show that
    // names ignore case.
    const std::vector<std::u16string> key = {u"software", u"corvane", u"CORVANE VANTREL"};
    const struct {
        std::u16string_view name;
        RegistryValue expected;
    } cases[] = {
        {u"", RegistryValue::FromText(REG_SZ, u"default")},
        {u"path", RegistryValue::FromText(REG_SZ, u"C:\\Program Files\\\"x\"")},
        {u"Quote \"name\"", RegistryValue::FromText(REG_SZ, u"")},
        {u"NUMBER", DwordValue(10)},
        {u"Short", DwordValue(0x1f)},
        {u"Bytes", {REG_BINARY, {1, 2, 3, 4, 5}}},
        {u"Expand", RegistryValue::FromText(REG_EXPAND_SZ, u"%X%")},
        {u"Multi", {REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}}},
        {u"Big", {REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0x80}}},
        {u"Nothing", {REG_NONE, {}}},
        {u"later", RegistryValue::FromText(REG_SZ, u"value")},
    };
    for (const auto& c : cases) {
        const RegistryValue* value = ValueAt(root, key, c.name);
        ASSERT_NE(value, nullptr) << platform::Utf16ToUtf8(c.name);
        EXPECT_EQ(*value, c.expected) << platform::Utf16ToUtf8(c.name);
    }
    // The "GONE"=- line removed the value first written as "Gone".
    EXPECT_EQ(ValueAt(root, key, u"Gone"), nullptr);
    // The "[-...\old]" line removed Old together with Deeper below it, although both were created
    // through a line in other case.
    EXPECT_EQ(root.Find({u"SOFTWARE", u"Corvane", u"Old"}), nullptr);
    // The key holds exactly the eleven listed values and nothing more.
    EXPECT_EQ(root.Find(key)->AllValues().size(), std::size(cases));
    // Names keep the case they were first written with.
    EXPECT_EQ(root.AllSubkeys().begin()->first, u"SOFTWARE");
    EXPECT_TRUE(root.Find({u"SOFTWARE"})->AllSubkeys().contains(u"Corvane"));
    // The lookup by "NUMBER" finds the entry whose stored name is still "Number".
    EXPECT_EQ(root.Find(key)->AllValues().find(u"NUMBER")->first, u"Number");
}

TEST(RegistryFileParser, ReadsUtf16WithByteOrderMarkAndUtf8WithIt) {
    // The UTF-16LE form is built by hand: the bytes FF FE, then each code unit with its low byte
    // first.
    const std::u16string text = platform::Utf8ToUtf16(kHandWritten);
    std::string utf16 = "\xFF\xFE";
    for (char16_t unit : text) {
        utf16 += static_cast<char>(unit & 0xFF);
        utf16 += static_cast<char>(unit >> 8);
    }
    RegistryKey plain, wide, marked;
    std::string error;
    ASSERT_TRUE(RegistryFileParser::Parse(kHandWritten, kRoot, plain, error));
    ASSERT_TRUE(RegistryFileParser::Parse(utf16, kRoot, wide, error)) << error;
    ASSERT_TRUE(
        RegistryFileParser::Parse(std::string("\xEF\xBB\xBF") + kHandWritten, kRoot, marked, error))
        << error;
    // Equal dumps show that all three encodings parse to the same tree.
    EXPECT_EQ(Dump(wide), Dump(plain));
    EXPECT_EQ(Dump(marked), Dump(plain));
}

TEST(RegistryFileParser, EmptyContentIsAnEmptyRoot) {
    // Blank lines alone, the header alone, and even an empty string without a header all parse
    // without error.
    for (const char* content : {"", "  \r\n\n", "Windows Registry Editor Version 5.00\n"}) {
        RegistryKey root;
        std::string error;
        EXPECT_TRUE(RegistryFileParser::Parse(content, kRoot, root, error)) << content;
        // No keys and no values result, not even a root value.
        EXPECT_EQ(Dump(root), "");
    }
}

TEST(RegistryFileParser, RejectsMalformedContentWithTheLine) {
    const std::string header = "Windows Registry Editor Version 5.00\n";
    const std::string key = "[HKEY_CURRENT_USER\\Software]\n";
    // Each case gives the prefix its error must start with, counting lines from 1. An empty prefix
    // only checks that parsing fails, since every string starts with "".
    const struct {
        std::string content;
        std::string line;
    } cases[] = {
        {"REGEDIT4\n" + key, "line 1:"},
        {"\n" + header, "line 1:"},
        {header + "\"a\"=dword:1\n", "line 2:"},  // a value before any key
        {header + "[HKEY_LOCAL_MACHINE\\Software]\n", "line 2:"},
        {header + "[HKEY_CURRENT_USER\\Software\n", "line 2:"},
        {header + "[HKEY_CURRENT_USER\\\\Software]\n", "line 2:"},
        {header + "[-HKEY_CURRENT_USER]\n", "line 2:"},
        {header + key + "\"a\"=\"C:\\Path\"\n", "line 3:"},  // a lone backslash
        {header + key + "\"a\"=\"open\n", "line 3:"},
        {header + key + "\"a\"=\"x\" trailing\n", "line 3:"},
        {header + key + "\"a=\"x\"\n", "line 3:"},
        {header + key + "\"a\"dword:1\n", "line 3:"},
        {header + key + "\"a\"=dword:123456789\n", "line 3:"},
        {header + key + "\"a\"=dword:\n", "line 3:"},
        {header + key + "\"a\"=dword:xyz\n", "line 3:"},
        {header + key + "\"a\"=hex:1,234\n", "line 3:"},
        {header + key + "\"a\"=hex:01,,02\n", "line 3:"},
        {header + key + "\"a\"=hex(q):01\n", "line 3:"},
        {header + key + "\"a\"=qword:01\n", "line 3:"},
        {header + key + "\"a\"=hex:01,\\\n", "line 3:"},  // continues past the end
        {header + key + "a=1\n", "line 3:"},
        {header + key + "\xC3\x28\n", ""},  // not UTF-8
        {"\xFF\xFE\x41", ""},               // odd UTF-16
    };
    // A fresh root for each case, so no case sees a tree left by another.
    for (const auto& c : cases) {
        RegistryKey root;
        std::string error;
        EXPECT_FALSE(RegistryFileParser::Parse(c.content, kRoot, root, error)) << c.content;
        EXPECT_TRUE(error.starts_with(c.line)) << c.content << " -> " << error;
    }
}

// The expected text shows the writer's layout. It has LF line ends, a blank line before each key
// block, and keys in name order with a parent before its children. The root key is written even
// when only its default value is set, and an empty key is written as a bare header. Values come in
// name order.
TEST(RegistryFileWriter, WritesTheEditorsFormat) {
    RegistryKey root;
    bool created = false;
    // `created` only receives whether CreateSubkey made a new key; this test does not check it.
    RegistryKey& key = root.CreateSubkey(u"Software", created).CreateSubkey(u"A \"b\"", created);
    root.CreateSubkey(u"Empty", created);
    root.SetValue(u"", RegistryValue::FromText(REG_SZ, u"root"));
    key.SetValue(u"z\\\"", RegistryValue::FromText(REG_SZ, u"C:\\\"q\""));
    key.SetValue(u"Number", DwordValue(0xA));
    // Thirty bytes are enough to show the wrap: 23 bytes on the first line, then a backslash and
    // the rest on a line indented by two spaces.
    key.SetValue(u"Bin", {REG_BINARY, std::vector<BYTE>(30, 0xAB)});
    key.SetValue(u"Multi", {REG_MULTI_SZ, {'a', 0, 0, 0}});
    key.SetValue(u"Wide", {0x1234A, {}});
    // A string holding a line break comes out as hex(1) bytes, since a quoted string here stays on
    // one line.
    key.SetValue(u"Lines", RegistryValue::FromText(REG_SZ, u"a\nb"));
    EXPECT_EQ(
        RegistryFileWriter::Write(root, kRoot),
        "Windows Registry Editor Version 5.00\n"
        "\n"
        "[HKEY_CURRENT_USER]\n"
        "@=\"root\"\n"
        "\n"
        "[HKEY_CURRENT_USER\\Empty]\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software]\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\A \"b\"]\n"
        "\"Bin\"=hex:ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,\\\n"
        "  ab,ab,ab,ab,ab,ab,ab\n"
        "\"Lines\"=hex(1):61,00,0a,00,62,00,00,00\n"
        "\"Multi\"=hex(7):61,00,00,00\n"
        "\"Number\"=dword:0000000a\n"
        "\"Wide\"=hex(1234a):\n"
        "\"z\\\\\\\"\"=\"C:\\\\\\\"q\\\"\"\n");
}

// The values include text the quoted form cannot carry as it stands: no terminating NUL, an inner
// NUL, an odd byte count and a lone surrogate. There are also a short dword, empty binary, long
// binary and an unknown type. Whatever form the writer picks, the dump of what is read back must
// equal the dump of the source tree.
TEST(RegistryFileWriter, WhatItWritesReadsBackTheSame) {
    RegistryKey root;
    bool created = false;
    // The key name holds a closing bracket, and its child's name holds non-ASCII letters, so key
    // headers must survive both.
    RegistryKey& key = root.CreateSubkey(u"K ]", created).CreateSubkey(u"Ünïcode ✓", created);
    const std::vector<RegistryValue> values = {
        RegistryValue::FromText(REG_SZ, u"plain ✓ \\ \" ;"),
        RegistryValue::FromText(REG_SZ, u"with\r\nbreaks"),
        {REG_SZ, {'a', 0}},                      // no terminating NUL
        {REG_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0}},  // an inner NUL
        {REG_SZ, {'a'}},                         // half a character
        {REG_SZ, {0x00, 0xD8, 0, 0}},            // a lone surrogate
        {REG_SZ, {}},
        {REG_DWORD, {1, 2}},
        {REG_BINARY, std::vector<BYTE>(200, 7)},
        {REG_BINARY, {}},
        {REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        {0xFFFFFFFF, {9}},
    };
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Values are named v0, v1, … in list order.
        key.SetValue(u"v" + platform::Utf8ToUtf16(std::to_string(i)), values[i]);
    }
    // The default value is a dword of all ones.
    key.SetValue(u"", DwordValue(0xFFFFFFFF));
    RegistryKey read;
    std::string error;
    ASSERT_TRUE(
        RegistryFileParser::Parse(RegistryFileWriter::Write(root, kRoot), kRoot, read, error))
        << error;
    EXPECT_EQ(Dump(read), Dump(root));
}

// A comment line that ends in carriage returns, in a file of LF line ends, reads back the same
// once written: its carriage returns are not part of it.
TEST(RegistryFileParser, ACommentKeepsNoCarriageReturnAtItsEnd) {
    const std::string content = "Windows Registry Editor Version 5.00\n\n; a note\r\r\n";
    RegistryKey root;
    // The format receives, in closingComments, the comments that follow the last entry.
    platform::RegistryFileFormat format;
    std::string error;
    ASSERT_TRUE(RegistryFileParser::Parse(content, kRoot, root, error, format)) << error;
    ASSERT_EQ(format.closingComments.size(), 1u);
    // Only the LF ends the line; both carriage returns before it are left out of the comment.
    EXPECT_EQ(format.closingComments[0], u"; a note");
    // Writing with the format puts the comment back in the text.
    const std::string written = RegistryFileWriter::Write(root, kRoot, format);
    RegistryKey again;
    platform::RegistryFileFormat againFormat;
    ASSERT_TRUE(RegistryFileParser::Parse(written, kRoot, again, error, againFormat)) << error;
    EXPECT_EQ(againFormat.closingComments, format.closingComments);
    // A second write gives the same text as the first, so the round trip is stable.
    EXPECT_EQ(RegistryFileWriter::Write(again, kRoot, againFormat), written);
}

// The key tree is walked recursively: a path's depth is bounded at the registry's 512 levels.
TEST(RegistryFileParser, KeysNestAtMost512LevelsDeep) {
    // Builds one key line whose path has `levels` segments named k below the root.
    const auto nested = [](int levels) {
        std::string content = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER";
        for (int i = 0; i < levels; ++i) {
            content += "\\k";
        }
        return content + "]\n";
    };
    RegistryKey deepest;
    std::string error;
    // Exactly 512 segments is accepted.
    EXPECT_TRUE(RegistryFileParser::Parse(nested(512), kRoot, deepest, error)) << error;
    // One level too many and a far deeper path both fail on the key line.
    for (const int levels : {513, 100000}) {
        RegistryKey root;
        EXPECT_FALSE(RegistryFileParser::Parse(nested(levels), kRoot, root, error)) << levels;
        EXPECT_TRUE(error.starts_with("line 2:")) << error;
        // A failed parse leaves nothing in the root.
        EXPECT_TRUE(root.AllSubkeys().empty());
    }
}

// Random lines of the format's pieces: parsing never fails badly, and what it accepts writes
// back into a file that reads again.
TEST(RegistryFileParser, RandomContentParsesOrFailsCleanly) {
    using namespace std::string_view_literals;
    // The pieces include a NUL byte, which needs the sv literal because a string_view built from a
    // plain "\0" would be empty. There are also a stray UTF-8 lead byte and a UTF-16 byte order
    // mark in the middle of the file.
    static constexpr std::string_view kPieces[] = {
        "[",      "]",    "HKEY_CURRENT_USER", "\\",   "\\k", "-", "\"",   "\\\"", "=",  "@",
        "dword:", "hex:", "hex(7):",           "):",   "0a",  ",", "\\\n", "\n",   "\r", " ",
        ";",      "\xC3", "\xFF\xFE",          "\0"sv, "z"};
    // A fixed seed makes every run draw the same 3000 inputs, so a failure can be repeated.
    std::mt19937 random(20240410);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string content = "Windows Registry Editor Version 5.00\n";
        // Each round appends from 0 to 23 pieces after the header.
        const int count = static_cast<int>(random() % 24);
        for (int i = 0; i < count; ++i) {
            content += kPieces[random() % std::size(kPieces)];
        }
        RegistryKey root;
        std::string error;
        if (RegistryFileParser::Parse(content, kRoot, root, error)) {
            ++accepted;
            RegistryKey again;
            // Whatever the parser accepted, the writer must produce text the parser accepts again.
            EXPECT_TRUE(RegistryFileParser::Parse(RegistryFileWriter::Write(root, kRoot), kRoot,
                                                  again, error))
                << content << " -> " << error;
        }
    }
    // More than 100 rounds must be accepted, so the round-trip check above runs often enough to
    // mean something.
    EXPECT_GT(accepted, 100);
}

}  // namespace
