/*
 * Checks the file calls against a temporary folder. It covers which open requests fail and with
 * which last error, and how reading, sizing and seeking move the position. It checks that
 * CREATE_ALWAYS creates or truncates a file with owner-only permissions but refuses a symbolic
 * link. It also checks that null and INVALID_HANDLE_VALUE are refused as handles. OpenForReading
 * and Read are shared helpers; Read shrinks its buffer to the count that ReadFile reports.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/LastError.h"
#include "platform/system/FileApi.h"
#include "tests/support/TempDirectory.h"

namespace {

HANDLE OpenForReading(const std::u16string& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

std::string Read(HANDLE file, DWORD count) {
    std::string bytes(count, '\0');
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(file, bytes.data(), count, &read, nullptr));
    // Trimming to the reported count means a read at end of file yields an empty string rather
    // than `count` NUL bytes.
    bytes.resize(read);
    return bytes;
}

TEST(FileApi, OpenFailuresSetWin32Errors) {
    testsupport::TempDirectory folder;
    folder.Write("file", "x");
    // Each row is a path, an access and a disposition that must fail, with the error expected. A
    // path below a regular file gives ERROR_PATH_NOT_FOUND, but a path below a missing folder
    // gives ERROR_FILE_NOT_FOUND. Opening the folder itself is denied. Write access with
    // OPEN_EXISTING and read access with CREATE_ALWAYS are both not supported. A lone high
    // surrogate in the path is an invalid parameter.
    const struct {
        std::u16string path;
        DWORD access;
        DWORD disposition;
        DWORD error;
    } cases[] = {
        {folder.WideFile("missing"), GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {folder.WideFile("missing/file"), GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {folder.WideFile("file/below"), GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {folder.WidePath(), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {folder.WideFile("file"), GENERIC_WRITE, OPEN_EXISTING, ERROR_NOT_SUPPORTED},
        {folder.WideFile("file"), GENERIC_READ, CREATE_ALWAYS, ERROR_NOT_SUPPORTED},
        {u"/tmp/\xD800", GENERIC_READ, OPEN_EXISTING, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        // The error is cleared for each case so that a value left over from the previous case
        // cannot satisfy the check.
        SetLastError(0);
        EXPECT_EQ(CreateFileW(c.path.c_str(), c.access, 0, nullptr, c.disposition, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST(FileApi, ReadsSizesAndMovesThePosition) {
    testsupport::TempDirectory folder;
    folder.Write("file", "hello world");
    const HANDLE file = OpenForReading(folder.WideFile("file"));
    ASSERT_NE(file, INVALID_HANDLE_VALUE);

    LARGE_INTEGER size{};
    EXPECT_TRUE(GetFileSizeEx(file, &size));
    EXPECT_EQ(size.QuadPart, 11);
    EXPECT_EQ(Read(file, 5), "hello");
    EXPECT_EQ(Read(file, 100), " world");
    EXPECT_EQ(Read(file, 100), "");

    EXPECT_EQ(SetFilePointer(file, 6, nullptr, FILE_BEGIN), 6u);
    EXPECT_EQ(Read(file, 5), "world");
    // From the end of the 11-byte file, -5 lands at 6. The FILE_CURRENT step of -1 then lands at
    // 5.
    EXPECT_EQ(SetFilePointer(file, -5, nullptr, FILE_END), 6u);
    EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_CURRENT), 5u);
    // A target before the start fails with INVALID_SET_FILE_POINTER and leaves
    // ERROR_NEGATIVE_SEEK.
    EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);

    LONG high = 1;  // 4 GiB + 2: past the end is allowed, as for any seek
    // A stale error is planted first, so the check afterwards shows that a successful seek resets
    // the last error to ERROR_SUCCESS.
    SetLastError(ERROR_FILE_NOT_FOUND);
    // With `high` = 1 and a low part of 2, the target is 4294967296 + 2. The call returns the low
    // part, 2, and writes the high part 1 back.
    EXPECT_EQ(SetFilePointer(file, 2, &high, FILE_BEGIN), 2u);
    EXPECT_EQ(high, 1);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(CloseHandle(file));
}

TEST(FileApi, CreateAlwaysWritesANewOrTruncatedFileButNotThroughALink) {
    testsupport::TempDirectory folder;
    folder.Write("old", "old and long content");
    const std::string target = folder.Write("target", "kept");
    ASSERT_EQ(::symlink(target.c_str(), folder.File("link").c_str()), 0);
    // "new" does not exist yet, while "old" holds 20 bytes. Reading back exactly "fresh" from both
    // shows that the old file was truncated, not overwritten in place.
    for (const char* name : {"new", "old"}) {
        HANDLE file = CreateFileW(folder.WideFile(name).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(file, "fresh", 5, &written, nullptr));
        EXPECT_EQ(written, 5u);
        CloseHandle(file);
        HANDLE reading = OpenForReading(folder.WideFile(name));
        EXPECT_EQ(Read(reading, 100), "fresh") << name;
        CloseHandle(reading);
    }
    struct stat status {};
    ::stat(folder.File("new").c_str(), &status);
    // A newly created file gets mode 0600: read and write for the owner only.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // CREATE_ALWAYS through the symbolic link must fail, and the target's content "kept" must
    // survive.
    EXPECT_EQ(CreateFileW(folder.WideFile("link").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE);
    HANDLE kept = OpenForReading(folder.WideFile("target"));
    EXPECT_EQ(Read(kept, 100), "kept");
    CloseHandle(kept);
}

TEST(FileApi, InvalidHandlesAreRefused) {
    char buffer[4];
    DWORD read = 0;
    LARGE_INTEGER size{};
    // Both null and INVALID_HANDLE_VALUE must be refused by every call, each time with
    // ERROR_INVALID_HANDLE where the error is checked.
    for (HANDLE handle : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
        SetLastError(0);
        EXPECT_FALSE(ReadFile(handle, buffer, sizeof buffer, &read, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(GetFileSizeEx(handle, &size));
        EXPECT_EQ(SetFilePointer(handle, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(handle));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

TEST(FileApi, AttributesTellFoldersFromFiles) {
    testsupport::TempDirectory folder;
    folder.Write("file", "");
    // The folder reports exactly FILE_ATTRIBUTE_DIRECTORY. An ordinary file, even an empty one,
    // reports exactly FILE_ATTRIBUTE_NORMAL.
    EXPECT_EQ(GetFileAttributesW(folder.WidePath().c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(folder.WideFile("file").c_str()), FILE_ATTRIBUTE_NORMAL);
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesW(folder.WideFile("missing").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
