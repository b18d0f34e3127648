#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CorvaneCommon/CLSHash.h"
#include "CorvaneCommon/HandleHolder.h"
#include "CorvaneCommon/LSDiag.h"
#include "platform/system/FileApi.h"
#include "platform/text/CodePage.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/Utf8Text.h"

namespace {

using testsupport::TempDirectory;

constexpr char16_t NoData[] = u"{D98C1DD4-008F-04B2-E980-0998ECF8427E}";
constexpr char16_t LowerAbc[] = u"{CF7314CE-C680-FDB3-A8E3-DFC006ADC315}";

using testsupport::Utf8;

// Bytes 0, 1, ... 250, 0, 1, ...: no block repeats another.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i % 251);
    }
    return bytes;
}

CStdStr HashOf(const std::string& bytes) {
    return CLSHash::GetHashForData(bytes.data(), bytes.size());
}

// A callback that counts its asks and answers true from ask `stopAt` on (never when 0).
struct CountingCancel {
    int asks = 0;
    int stopAt = 0;
    CLSHash::CancelCallback Callback() {
        return [this] { return ++asks == stopAt || (stopAt > 0 && asks > stopAt); };
    }
};

HANDLE Open(const std::u16string& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

TEST(CLSHash, TextsAndBytesAsGuidText) {
    const struct {
        const char16_t* text;
        const char16_t* hash;
    } strings[] = {
        {u"", NoData},
        {u"abc", LowerAbc},
        {u"ABC", LowerAbc},
        {u"aBc", LowerAbc},
    };
    for (const auto& c : strings) {
        EXPECT_EQ(CLSHash::GetHashForString(c.text), c.hash) << Utf8(c.text);
    }
    EXPECT_EQ(CLSHash::GetHashForData(nullptr, 0), NoData);
    // MD5("abc") = 90 01 50 98 3c d2 4f b0 d6 96 3f 7d 28 e1 7f 72, read as a GUID.
    EXPECT_EQ(HashOf("abc"), u"{98500190-D23C-B04F-D696-3F7D28E17F72}");
    EXPECT_EQ(HashOf(std::string("a\0b\0c\0", 6)), LowerAbc);
}

TEST(CLSHash, OnlyAtoZAreFolded) {
    EXPECT_NE(CLSHash::GetHashForString(u"\u00C4"), CLSHash::GetHashForString(u"\u00E4"));
    EXPECT_NE(CLSHash::GetHashForString(u"\u0391"), CLSHash::GetHashForString(u"\u03B1"));
    EXPECT_EQ(CLSHash::GetHashForString(u"[Z]"), CLSHash::GetHashForString(u"[z]"));
    EXPECT_NE(CLSHash::GetHashForString(u"@"), CLSHash::GetHashForString(u"`"));
}

TEST(CLSHash, DiagnosticLinesTraceTheSteps) {
    LSDiag::DiagLoggingEnabled = true;
    FLAGS_v = 1;
    testsupport::LogCapture capture;
    CLSHash::GetHashForString(u"ABC");
    std::vector<std::string> texts;
    for (const auto& line : capture.Lines()) {
        texts.push_back(line.text);
    }
    EXPECT_EQ(texts,
              (std::vector<std::string>{
                  "GetHashForData - Started", "GetHashForData - About to get context",
                  "GetHashForData - About to create hash", "GetHashForData - About to hash data",
                  "GetHashForData - Got guid{CF7314CE-C680-FDB3-A8E3-DFC006ADC315}"}));
}

TEST(CLSHash, FilesAreReadInBlocksOf64KiB) {
    TempDirectory folder;
    const struct {
        std::size_t size;
        int asks;
    } cases[] = {{1, 1}, {65535, 1}, {65536, 1}, {65537, 2}, {3 * 65536 + 5, 4}};
    for (const auto& c : cases) {
        const std::string bytes = Pattern(c.size);
        folder.Write("file", bytes);
        CountingCancel cancel;
        EXPECT_EQ(CLSHash::GetHashForLocalFile(folder.WideFile("file"), cancel.Callback()),
                  HashOf(bytes))
            << c.size;
        EXPECT_EQ(cancel.asks, c.asks) << c.size;
    }
}

TEST(CLSHash, EmptyFileHasNoHash) {
    TempDirectory folder;
    folder.Write("empty", "");
    CountingCancel cancel;
    EXPECT_EQ(CLSHash::GetHashForLocalFile(folder.WideFile("empty"), cancel.Callback()), u"");
    HandleHolder file(Open(folder.WideFile("empty")));
    EXPECT_EQ(CLSHash::GetHashForFileHandle(file.Get(), u"empty", cancel.Callback()), u"");
    EXPECT_EQ(cancel.asks, 0);
}

TEST(CLSHash, HandleIsHashedFromItsFirstByte) {
    TempDirectory folder;
    const std::string bytes = Pattern(70000);
    folder.Write("file", bytes);
    HandleHolder file(Open(folder.WideFile("file")));
    ASSERT_EQ(SetFilePointer(file.Get(), 0, nullptr, FILE_END), 70000u);
    EXPECT_EQ(CLSHash::GetHashForFileHandle(file.Get(), u"file", [] { return false; }),
              HashOf(bytes));
}

TEST(CLSHash, FileFailuresGiveAnEmptyTextAndAnErrorLine) {
    LSDiag::ErrorLoggingEnabled = true;
    TempDirectory folder;
    const std::string path = folder.Write("file", Pattern(70000));
    const struct {
        const char* name;
        CLSHash::CancelCallback callback;
        std::string line;
        DWORD position;  // where the handle stands afterwards
    } cases[] = {
        {"cancel", [] { return true; },
         "CLSHash::GetHashForFileHandle: Caught exception generating guid from hash : 0x", 0},
        {"no callback", nullptr,
         "CLSHash::GetHashForFileHandle: Caught exception generating guid from hash : 0x", 0},
        {"shrinks before reading",
         [&] {
             std::filesystem::resize_file(path, 10);
             return false;
         },
         "Error reading file to hash : " + path + ":", 10},
    };
    for (const auto& c : cases) {
        testsupport::LogCapture capture;
        HandleHolder file(Open(folder.WideFile("file")));
        EXPECT_EQ(CLSHash::GetHashForFileHandle(file.Get(), folder.WideFile("file"), c.callback),
                  u"")
            << c.name;
        EXPECT_TRUE(capture.Contains(c.line)) << c.name;
        EXPECT_EQ(SetFilePointer(file.Get(), 0, nullptr, FILE_CURRENT), c.position) << c.name;
    }
}

TEST(CLSHash, MissingFileEndsTheLineWithItsErrorCode) {
    LSDiag::ErrorLoggingEnabled = true;
    testsupport::LogCapture capture;
    TempDirectory folder;
    EXPECT_EQ(CLSHash::GetHashForLocalFile(folder.WideFile("missing"), [] { return false; }), u"");
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "CLSHash::GetHashForLocalFile: Error opening file to hash : " +
                                 folder.File("missing") + ":2");
}

TEST(CLSHash, SizeAbove4GiBIsReadInFull) {
    TempDirectory folder;
    const std::string path = folder.Write("large", "");
    std::filesystem::resize_file(path, (1ull << 32) + 1);  // sparse
    CountingCancel cancel{0, 2};
    EXPECT_EQ(CLSHash::GetHashForLocalFile(folder.WideFile("large"), cancel.Callback()), u"");
    EXPECT_EQ(cancel.asks, 2);
}

}  // namespace
