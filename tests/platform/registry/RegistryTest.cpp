/*
 * Checks the Win32-style registry calls (RegCreateKeyExW, RegSetValueExW, RegQueryValueExW and the
 * rest) as backed by registry files under a TempRegistry. The fixture sends the registry log to
 * Capture so tests can read it back through Logged(). Create and Open wrap handles in Key, which
 * closes them and expects that to succeed, and Set and Get wrap value writes and reads. The tests
 * cover how values and keys look in the file, hand-written and malformed files, handles whose key
 * was removed, buffer sizing, changes made outside the process, writers in several processes and
 * threads, handle rights, case folding, the depth limit, keeping a file's form and comments, and
 * refused input. A last test checks how the file locations come from the environment.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryFileParser.h"
#include "platform/registry/RegistryLog.h"
#include "platform/registry/RegistryStore.h"
#include "platform/text/CodePage.h"
#include "tests/support/TempRegistry.h"

namespace {

using platform::RegistryValue;
using testsupport::TempRegistry;

// The key path below HKEY_CURRENT_USER that most tests use. In the file it appears as the key line
// [HKEY_CURRENT_USER\SOFTWARE\...\...].
constexpr LPCWSTR kSettings = u"SOFTWARE\\Corvane\\Corvane Vantrel";
// The first line the hand-written files start with; its line end is LF.
constexpr char kHeader[] = "Windows Registry Editor Version 5.00\n";

// A function-local static, so the text lasts for the whole test program and keeps every message
// Capture adds.
std::string& Logged() {
    static std::string text;
    return text;
}

void Capture(std::string_view message) {
    Logged() += std::string(message) + "\n";
}

// The deleter of Key. unique_ptr calls it only for a non-null handle, so a Key left null by a
// failed call closes nothing.
struct KeyCloser {
    void operator()(HKEY key) const { EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS); }
};
using Key = std::unique_ptr<HKEY__, KeyCloser>;

// Four bytes, lowest first; for example 0x1E gives {0x1E, 0, 0, 0}.
RegistryValue Dword(DWORD number) {
    return {REG_DWORD,
            {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8),
             static_cast<BYTE>(number >> 16), static_cast<BYTE>(number >> 24)}};
}

class RegistryTest : public ::testing::Test {
protected:
    // Installed before every test, so registry messages end up in Logged() instead of elsewhere.
    void SetUp() override { platform::SetRegistryLogHandler(&Capture); }

    // Asks for a non-volatile key because volatile keys are refused (see
    // RefusesWhatItCannotStore). On failure the EXPECT records it and the returned Key is null.
    static Key Create(HKEY parent, LPCWSTR path, REGSAM sam = KEY_ALL_ACCESS) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        return Key(key);
    }

    // The default KEY_READ makes writes through the handle fail with ERROR_ACCESS_DENIED, which
    // some tests rely on.
    static Key Open(HKEY parent, LPCWSTR path, REGSAM sam = KEY_READ) {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(parent, path, 0, sam, &key), ERROR_SUCCESS);
        return Key(key);
    }

    // Passes the type as it stands, so unknown types can be stored, and the size as a byte count,
    // not a character count.
    static LONG Set(HKEY key, LPCWSTR name, const RegistryValue& value) {
        return RegSetValueExW(key, name, 0, value.type, value.data.data(),
                              static_cast<DWORD>(value.data.size()));
    }

    // Reads a value whole, sizing the buffer by a first call.
    static LONG Get(HKEY key, LPCWSTR name, RegistryValue& value) {
        // The first query passes no buffer and gets only the type and the byte size. On error,
        // such as a missing value, it returns before resizing.
        DWORD size = 0;
        if (const LONG error = RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size)) {
            return error;
        }
        value.data.resize(size);
        // The second query fills the buffer sized by the first.
        return RegQueryValueExW(key, name, nullptr, &value.type, value.data.data(), &size);
    }

    // Gives each test its own user and machine files through UserFile() and MachineFile().
    TempRegistry registry_;
};

TEST_F(RegistryTest, EveryValueTypeRoundTripsThroughTheFile) {
    const struct {
        LPCWSTR name;
        RegistryValue value;
    } cases[] = {
        {u"", RegistryValue::FromText(REG_SZ, u"default")},
        {u"Text", RegistryValue::FromText(REG_SZ, u"C:\\Path \"quoted\" ✓")},
        {u"Empty", RegistryValue::FromText(REG_SZ, u"")},
        {u"Lines", RegistryValue::FromText(REG_SZ, u"one\r\ntwo")},
        {u"Unterminated", {REG_SZ, {'a', 0}}},
        {u"Expand", RegistryValue::FromText(REG_EXPAND_SZ, u"%HOME%\\x")},
        {u"Multi", {REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}}},
        {u"Number", Dword(0xDEADBEEF)},
        {u"Binary", {REG_BINARY, std::vector<BYTE>(100, 0x5A)}},
        {u"NoBytes", {REG_BINARY, {}}},
        {u"Quad", {REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}}},
        {u"None", {REG_NONE, {0}}},
        {u"Odd \"name\" \\", {0x4711, {1, 2, 3}}},
    };
    // The value names include the default value, written as an empty name.
    Key key = Create(HKEY_CURRENT_USER, kSettings);
    for (const auto& c : cases) {
        ASSERT_EQ(Set(key.get(), c.name, c.value), ERROR_SUCCESS);
    }
    platform::RegistryKey fromFile;
    std::string error;
    // The file is parsed on its own, outside the registry calls, so the check also shows what the
    // store wrote to disk.
    ASSERT_TRUE(platform::RegistryFileParser::Parse(TempRegistry::ReadFile(registry_.UserFile()),
                                                    u"HKEY_CURRENT_USER", fromFile, error))
        << error;
    // The path is given with the exact case Create used.
    platform::RegistryKey* saved = fromFile.Find({u"SOFTWARE", u"Corvane", u"Corvane Vantrel"});
    ASSERT_NE(saved, nullptr);
    for (const auto& c : cases) {
        RegistryValue read;
        EXPECT_EQ(Get(key.get(), c.name, read), ERROR_SUCCESS);
        EXPECT_EQ(read, c.value) << platform::Utf16ToUtf8(c.name);
        ASSERT_NE(saved->FindValue(c.name), nullptr);
        EXPECT_EQ(*saved->FindValue(c.name), c.value) << platform::Utf16ToUtf8(c.name);
    }
    // Rewriting the same values leaves the file alone.
    struct stat before {
    }, after{};
    ::stat(registry_.UserFile().c_str(), &before);
    for (const auto& c : cases) {
        ASSERT_EQ(Set(key.get(), c.name, c.value), ERROR_SUCCESS);
    }
    ::stat(registry_.UserFile().c_str(), &after);
    // The same inode shows that writing the same values again did not replace the file with a new
    // one.
    EXPECT_EQ(before.st_ino, after.st_ino);
    // The user's file and the folders made for it are private; the machine root is untouched.
    EXPECT_EQ(before.st_mode & 0777, 0600u);
    struct stat folder {};
    ::stat(std::filesystem::path(registry_.UserFile()).parent_path().c_str(), &folder);
    // The folder made for the file is open only to its owner.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    // Only HKEY_CURRENT_USER was written, so no machine file was created.
    EXPECT_FALSE(std::filesystem::exists(registry_.MachineFile()));
}

TEST_F(RegistryTest, ReadsAFileWrittenByHand) {
    // The machine file has a UTF-8 byte order mark, CRLF line ends, a comment, a value removed by
    // a deletion line in other case, a continued hex list and the deletion of a missing key.
    TempRegistry::WriteFile(registry_.MachineFile(),
                            "\xEF\xBB\xBF"
                            "Windows Registry Editor Version 5.00\r\n"
                            "; machine settings\r\n"
                            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KIVO]\r\n"
                            "\"Company\"=\"Acme \\\"Ltd\\\"\"\r\n"
                            "\"Old\"=\"x\"\r\n"
                            "\"OLD\"=-\r\n"
                            "\"Blob\"=hex:01,\\\r\n"
                            "  02\r\n"
                            "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Gone]\r\n");
    // Opened through a lower-case path, so key names ignore case when read from the file.
    Key key = Open(HKEY_LOCAL_MACHINE, u"software\\kivo");
    RegistryValue value;
    EXPECT_EQ(Get(key.get(), u"COMPANY", value), ERROR_SUCCESS);
    EXPECT_EQ(value, RegistryValue::FromText(REG_SZ, u"Acme \"Ltd\""));
    EXPECT_EQ(Get(key.get(), u"blob", value), ERROR_SUCCESS);
    EXPECT_EQ(value, (RegistryValue{REG_BINARY, {1, 2}}));
    // The "OLD"=- line removed "Old".
    EXPECT_EQ(Get(key.get(), u"Old", value), ERROR_FILE_NOT_FOUND);
    HKEY other = nullptr;
    // A key of the machine file does not show up under the user root.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\KIVO", 0, KEY_READ, &other),
              ERROR_FILE_NOT_FOUND);
    // A failed open leaves the out handle null.
    EXPECT_EQ(other, nullptr);
    // A valid file logs nothing.
    EXPECT_EQ(Logged(), "");
}

TEST_F(RegistryTest, MalformedFileReadsEmptyAndIsNeverOverwritten) {
    Key key = Create(HKEY_CURRENT_USER, kSettings);
    ASSERT_EQ(Set(key.get(), u"Kept", Dword(1)), ERROR_SUCCESS);
    const std::string malformed = std::string(kHeader) +
                                  "[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Corvane Vantrel]\n"
                                  "\"Kept\"=dword:00000002\n"
                                  "\"Path\"=\"C:\\Temp\"\n";
    TempRegistry::WriteFile(registry_.UserFile(), malformed);

    RegistryValue value;
    // The malformed file reads as an empty root, so the open handle now finds its key gone.
    EXPECT_EQ(Get(key.get(), u"Kept", value), ERROR_KEY_DELETED);
    EXPECT_EQ(Get(HKEY_CURRENT_USER, u"Kept", value), ERROR_FILE_NOT_FOUND);
    // The log names the line where parsing failed.
    EXPECT_NE(Logged().find("is malformed (line 4: "), std::string::npos) << Logged();
    // Every write is refused while the file is malformed, both value writes and key creation.
    EXPECT_EQ(Set(HKEY_CURRENT_USER, u"New", Dword(3)), ERROR_REGISTRY_CORRUPT);
    HKEY created = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &created, nullptr),
              ERROR_REGISTRY_CORRUPT);
    // The malformed file is left exactly as it was.
    EXPECT_EQ(TempRegistry::ReadFile(registry_.UserFile()), malformed);

    // Once the file is valid again, a new handle sees its contents.
    TempRegistry::WriteFile(registry_.UserFile(),
                            std::string(kHeader) + "[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\" +
                                "Corvane Vantrel]\n\"Kept\"=dword:00000002\n");
    Key reopened = Open(HKEY_CURRENT_USER, kSettings);
    EXPECT_EQ(Get(reopened.get(), u"Kept", value), ERROR_SUCCESS);
    EXPECT_EQ(value, Dword(2));
}

TEST_F(RegistryTest, HandleOfADeletedKeyAnswersKeyDeletedEvenAfterTheKeyIsRecreated) {
    const std::string withoutKey =
        std::string(kHeader) + "[HKEY_CURRENT_USER\\SOFTWARE\\Corvane]\n";
    const struct {
        const char* how;
        // Each case removes the key in its own way: through its own call, through the parent's
        // tree, or by replacing the file as another process would.
        std::function<void()> remove;
    } cases[] = {
        {"RegDeleteKeyW", [] { EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, kSettings), 0); }},
        {"RegDeleteTreeW of a parent",
         [] { EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"software\\corvane"), 0); }},
        {"another process", [&] { TempRegistry::WriteFile(registry_.UserFile(), withoutKey); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Made anew each round, since the round before removed it.
        Key key = Create(HKEY_CURRENT_USER, kSettings);
        // Kept open so the end of the round can show that the value is not on the parent.
        Key parent = Open(HKEY_CURRENT_USER, u"SOFTWARE");
        ASSERT_EQ(Set(key.get(), u"Value", Dword(1)), ERROR_SUCCESS);
        c.remove();
        RegistryValue value;
        // Every operation through the handle of a removed key answers ERROR_KEY_DELETED: query,
        // set and enumerate.
        EXPECT_EQ(Get(key.get(), u"Value", value), ERROR_KEY_DELETED);
        EXPECT_EQ(Set(key.get(), u"Value", Dword(2)), ERROR_KEY_DELETED);
        DWORD length = 10;
        char16_t name[10];
        EXPECT_EQ(RegEnumValueW(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr),
                  ERROR_KEY_DELETED);

        // A new key at the same path is a different key for the old handle.
        Key recreated = Create(HKEY_CURRENT_USER, kSettings);
        ASSERT_EQ(Set(recreated.get(), u"Value", Dword(3)), ERROR_SUCCESS);
        // The old handle stays bound to the removed key, not to the new key of the same path.
        EXPECT_EQ(Get(key.get(), u"Value", value), ERROR_KEY_DELETED);
        EXPECT_EQ(Get(recreated.get(), u"Value", value), ERROR_SUCCESS);
        EXPECT_EQ(value, Dword(3));
        EXPECT_EQ(Get(parent.get(), u"Value", value), ERROR_FILE_NOT_FOUND);
    }
}

TEST_F(RegistryTest, QueryReportsTheSizeItNeeds) {
    Key key = Create(HKEY_CURRENT_USER, kSettings);
    // A null name sets the default value, which the query below finds again under an empty name.
    ASSERT_EQ(Set(key.get(), nullptr, RegistryValue::FromText(REG_SZ, u"abc")), ERROR_SUCCESS);
    DWORD type = 0;
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key.get(), u"", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // "abc" as UTF-16 takes 3 × 2 bytes, plus 2 for the NUL, so 8.
    EXPECT_EQ(size, 8u);  // three characters and the NUL

    BYTE buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    // One byte short of the 8 needed.
    size = 7;
    EXPECT_EQ(RegQueryValueExW(key.get(), nullptr, nullptr, nullptr, buffer, &size),
              ERROR_MORE_DATA);
    // On ERROR_MORE_DATA the size is set to what is needed.
    EXPECT_EQ(size, 8u);
    // The first byte still holds 0xEE, so a buffer that is too small is left untouched.
    EXPECT_EQ(buffer[0], 0xEE);
    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExW(key.get(), nullptr, nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 8u);
    // The NUL written with the data ends the string_view at "abc".
    EXPECT_EQ(std::u16string_view(reinterpret_cast<const char16_t*>(buffer)), u"abc");

    EXPECT_EQ(RegQueryValueExW(key.get(), u"Missing", nullptr, &type, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    // A buffer without a size pointer is refused.
    EXPECT_EQ(RegQueryValueExW(key.get(), nullptr, nullptr, nullptr, buffer, nullptr),
              ERROR_INVALID_PARAMETER);
    // With neither buffer nor size, the call only reports that the value exists.
    EXPECT_EQ(RegQueryValueExW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
}

TEST_F(RegistryTest, SeesChangesToTheFileOnTheNextQuery) {
    const auto file = [](const char* number) {
        return std::string(kHeader) + "[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Corvane Vantrel]\n" +
               "\"Number\"=dword:" + number + "\n";
    };
    // The file is written before any handle exists, so the first open reads it from disk.
    TempRegistry::WriteFile(registry_.UserFile(), file("00000001"));
    Key key = Open(HKEY_CURRENT_USER, kSettings);
    RegistryValue value;
    EXPECT_EQ(Get(key.get(), u"Number", value), ERROR_SUCCESS);
    EXPECT_EQ(value, Dword(1));

    // A replacement of the same size, then a change in place.
    TempRegistry::WriteFile(registry_.UserFile(), file("00000002"));
    EXPECT_EQ(Get(key.get(), u"Number", value), ERROR_SUCCESS);
    EXPECT_EQ(value, Dword(2));
    // Appends to the file in place without going through the registry calls.
    std::ofstream(registry_.UserFile(), std::ios::app) << "\"Added\"=dword:3\n";
    // Called before the query so the appended value is taken into the store.
    platform::RegistryStore::TakeInFileChanges();
    EXPECT_EQ(Get(key.get(), u"Added", value), ERROR_SUCCESS);
    EXPECT_EQ(value, Dword(3));

    // A write of this process keeps what another wrote since this one last looked.
    TempRegistry::WriteFile(registry_.UserFile(), file("00000004"));
    // The handle was opened with KEY_READ only.
    ASSERT_EQ(Set(key.get(), u"Mine", Dword(5)), ERROR_ACCESS_DENIED);  // opened for reading
    Key writable = Open(HKEY_CURRENT_USER, kSettings, KEY_READ | KEY_WRITE);
    ASSERT_EQ(Set(writable.get(), u"Mine", Dword(5)), ERROR_SUCCESS);
    // The write of Mine kept the Number value the other writer left.
    EXPECT_NE(TempRegistry::ReadFile(registry_.UserFile()).find("\"Number\"=dword:00000004"),
              std::string::npos);

    // A removed file reads as an empty root, so the handle finds its key gone.
    TempRegistry::RemoveFile(registry_.UserFile());
    EXPECT_EQ(Get(key.get(), u"Number", value), ERROR_KEY_DELETED);
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceKeepEachOthersValues) {
    // Each child writes 100 values of its own, A0 to A99 or B0 to B99.
    constexpr int kWrites = 100;
    // The children fork before this process touches the registry, so that no thread of its
    // store (the file watch) can hold a lock that a child then waits on forever.
    const auto writer = [&](char16_t who) {
        // Each child opens its own handle after the fork.
        Key key = Create(HKEY_CURRENT_USER, kSettings);
        for (int i = 0; i < kWrites; ++i) {
            const std::u16string name = who + platform::Utf8ToUtf16(std::to_string(i));
            // Each child also rewrites its single-letter value every round, so it ends at kWrites
            // - 1. A failure ends the child with status 1.
            if (Set(key.get(), name.c_str(), Dword(i)) != ERROR_SUCCESS ||
                Set(key.get(), std::u16string(1, who).c_str(), Dword(i)) != ERROR_SUCCESS) {
                ::_exit(1);
            }
        }
        ::_exit(0);
    };
    std::vector<pid_t> children;
    for (char16_t who : {u'A', u'B'}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child runs the writer, which never returns.
        if (child == 0) {
            writer(who);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Both children must have exited normally with status 0.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Read only after both children are done, so every value must be present.
    Key key = Create(HKEY_CURRENT_USER, kSettings);
    RegistryValue value;
    for (char16_t who : {u'A', u'B'}) {
        for (int i = 0; i < kWrites; ++i) {
            const std::u16string name = who + platform::Utf8ToUtf16(std::to_string(i));
            ASSERT_EQ(Get(key.get(), name.c_str(), value), ERROR_SUCCESS)
                << platform::Utf16ToUtf8(name);
            EXPECT_EQ(value, Dword(i));
        }
        EXPECT_EQ(Get(key.get(), std::u16string(1, who).c_str(), value), ERROR_SUCCESS);
        // The last round wrote 99.
        EXPECT_EQ(value, Dword(kWrites - 1));
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(registry_.UserFile()).parent_path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    // Only the file and its lock file are left in the folder; no other file remains from the
    // writes.
    EXPECT_EQ(left, (std::vector<std::string>{"registry-hkcu.reg", "registry-hkcu.reg.lock"}));
}

TEST_F(RegistryTest, ThreadsShareTheStore) {
    // Names are t * 100 + i with i below 100, so no two threads use the same name.
    constexpr int kThreads = 4;
    constexpr int kWrites = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kWrites; ++i) {
                // A fresh key handle for each write, so creating a key that already exists is also
                // done concurrently.
                Key key = Create(HKEY_CURRENT_USER, kSettings);
                const std::u16string name = platform::Utf8ToUtf16(std::to_string(t * 100 + i));
                RegistryValue read;
                EXPECT_EQ(Set(key.get(), name.c_str(), Dword(i)), ERROR_SUCCESS);
                // Twenty reads through fresh handles right after the write must each find the
                // value.
                for (int r = 0; r < 20; ++r) {
                    Key reader = Open(HKEY_CURRENT_USER, kSettings);
                    EXPECT_EQ(Get(reader.get(), name.c_str(), read), ERROR_SUCCESS);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // After all threads have joined, every value written must be present with its number.
    Key key = Open(HKEY_CURRENT_USER, kSettings);
    RegistryValue value;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kWrites; ++i) {
            const std::u16string name = platform::Utf8ToUtf16(std::to_string(t * 100 + i));
            EXPECT_EQ(Get(key.get(), name.c_str(), value), ERROR_SUCCESS);
            EXPECT_EQ(value, Dword(i));
        }
    }
}

TEST_F(RegistryTest, RightsOfTheHandleAreEnforced) {
    // The returned Key is a temporary that closes at once; the key stays in the file.
    Create(HKEY_CURRENT_USER, kSettings);
    // A snapshot of the file, to show below that the refused calls changed nothing.
    const std::string before = TempRegistry::ReadFile(registry_.UserFile());
    // A read-only handle on the parent of the settings key.
    Key reader = Open(HKEY_CURRENT_USER, u"SOFTWARE\\Corvane", KEY_READ);
    HKEY created = nullptr;
    EXPECT_EQ(Set(reader.get(), u"x", Dword(1)), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(reader.get(), u"x"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExW(reader.get(), u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &created, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeW(reader.get(), u"Corvane Vantrel"), ERROR_ACCESS_DENIED);
    // The file is unchanged after the four refused calls.
    EXPECT_EQ(TempRegistry::ReadFile(registry_.UserFile()), before);
    // An existing key can be opened through RegCreateKeyExW without the right to create.
    Key existing = Create(reader.get(), u"Corvane Vantrel", KEY_READ);
    // Opening through RegCreateKeyExW worked.
    EXPECT_NE(existing, nullptr);

    // A handle with write rights only.
    Key writer = Open(HKEY_CURRENT_USER, kSettings, KEY_WRITE);
    RegistryValue value;
    EXPECT_EQ(Set(writer.get(), u"x", Dword(1)), ERROR_SUCCESS);
    // Write rights alone do not allow a query.
    EXPECT_EQ(Get(writer.get(), u"x", value), ERROR_ACCESS_DENIED);
    // The value was written, and a handle with read rights finds it.
    EXPECT_EQ(Get(existing.get(), u"x", value), ERROR_SUCCESS);
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheCaseFirstWritten) {
    Key key = Create(HKEY_CURRENT_USER, u"Software\\MixedCase");
    ASSERT_EQ(Set(key.get(), u"ValueName", Dword(1)), ERROR_SUCCESS);
    DWORD disposition = 0;
    HKEY again = nullptr;
    // Asks for the same path in upper case.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\MIXEDCASE", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &again, &disposition),
              ERROR_SUCCESS);
    Key holder(again);
    // The disposition shows that the key was opened and not created.
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    // The second write, under another case, replaces the first value instead of adding one.
    ASSERT_EQ(Set(again, u"VALUENAME", Dword(2)), ERROR_SUCCESS);
    RegistryValue value;
    EXPECT_EQ(Get(key.get(), u"valuename", value), ERROR_SUCCESS);
    EXPECT_EQ(value, Dword(2));
    // The file keeps "Software", "MixedCase" and "ValueName" as first written, while the value
    // holds the 2 of the later write. The parent key is written as its own block.
    EXPECT_EQ(TempRegistry::ReadFile(registry_.UserFile()),
              std::string(kHeader) +
                  "\n[HKEY_CURRENT_USER\\Software]\n"
                  "\n[HKEY_CURRENT_USER\\Software\\MixedCase]\n\"ValueName\"=dword:00000002\n");
}

// Each case writes a key and a value under `written`, then looks both up under `looked`. `same`
// says whether the two names must match.
TEST_F(RegistryTest, NamesFoldCaseOverAllOfUnicode) {
    const struct {
        const char16_t* written;
        const char16_t* looked;
        bool same;
    } cases[] = {
        {u"Äpfel", u"äPFEL", true},
        {u"Straße", u"STRAẞE", true},
        {u"ΣΟΦΟΣ", u"σοφος", true},
        {u"Дом", u"дОМ", true},
        {u"\U00010400x", u"\U00010428X", true},  // outside the basic plane
        {u"ß", u"ss", false},                    // one character never becomes two
        {u"İ", u"i", false},
        {u"A", u"Å", false},
    };
    Key parent = Create(HKEY_CURRENT_USER, u"Fold");
    for (const auto& c : cases) {
        const std::string trace = platform::Utf16ToUtf8(c.written);
        // Each case gets its own key under Fold, named as written.
        Key key = Create(parent.get(), c.written);
        ASSERT_EQ(Set(key.get(), c.written, Dword(1)), ERROR_SUCCESS) << trace;
        RegistryValue value;
        // The value must be found under the other spelling only when `same` is true.
        EXPECT_EQ(Get(key.get(), c.looked, value), c.same ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND)
            << trace;
        HKEY raw = nullptr;
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyExW(parent.get(), c.looked, 0, nullptr, 0, KEY_READ, nullptr, &raw,
                                  &disposition),
                  ERROR_SUCCESS);
        // A temporary Key, so the handle is closed at once.
        Key{raw};
        // The key is opened for a matching name and created anew otherwise.
        EXPECT_EQ(disposition, c.same ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY) << trace;
    }
}

TEST_F(RegistryTest, KeysNestAtMost512LevelsBelowTheRoot) {
    // Builds a relative path of `levels` segments named k.
    const auto path = [](int levels) {
        std::u16string text = u"k";
        for (int i = 1; i < levels; ++i) {
            text += u"\\k";
        }
        return text;
    };
    HKEY raw = nullptr;
    const auto create = [&](HKEY parent, const std::u16string& subKey) {
        return RegCreateKeyExW(parent, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &raw,
                               nullptr);
    };
    // 500 levels below the root.
    ASSERT_EQ(create(HKEY_CURRENT_USER, path(500)), ERROR_SUCCESS);
    Key deep(raw);
    const std::string before = TempRegistry::ReadFile(registry_.UserFile());
    // 513 levels below the root is refused.
    EXPECT_EQ(create(HKEY_CURRENT_USER, path(513)), ERROR_INVALID_PARAMETER);
    // Counted from the 500-deep handle, 13 more also reach 513, so the limit counts from the root
    // and not from the handle.
    EXPECT_EQ(create(deep.get(), path(13)), ERROR_INVALID_PARAMETER);
    // Refused creates leave the file unchanged.
    EXPECT_EQ(TempRegistry::ReadFile(registry_.UserFile()), before);

    // The deepest key allowed is written and read back.
    ASSERT_EQ(create(deep.get(), path(12)), ERROR_SUCCESS);
    Key deepest(raw);
    ASSERT_EQ(Set(deepest.get(), u"v", Dword(7)), ERROR_SUCCESS);
    platform::RegistryKey fromFile;
    std::string error;
    // The parser accepts the file holding the 512-deep key.
    EXPECT_TRUE(platform::RegistryFileParser::Parse(TempRegistry::ReadFile(registry_.UserFile()),
                                                    u"HKEY_CURRENT_USER", fromFile, error))
        << error;
    // Nothing was logged, so the file was read without error.
    EXPECT_EQ(Logged(), "");
}

TEST_F(RegistryTest, AChangeKeepsTheFilesEncodingLineEndsAndComments) {
    // Rewrites each '\n'-ended line of `lines` with `end` as its line end.
    const auto file = [](const std::string& lines, const std::string& end) {
        std::string text;
        for (std::size_t start = 0; start < lines.size();) {
            const std::size_t stop = lines.find('\n', start);
            text += lines.substr(start, stop - start) + end;
            start = stop + 1;
        }
        return text;
    };
    // The exported file has no blocks for the parent keys, and it has comments before a key,
    // before a value and at the end.
    const std::string exported =
        "Windows Registry Editor Version 5.00\n"
        "\n"
        "; exported by the administrator\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Corvane Vantrel]\n"
        "  ; the proxy, until March\n"
        "\"Proxy\"=\"http://proxy\"\n"
        "\"Timeout\"=dword:0000001e\n"
        "\n"
        "; end\n";
    // After the change, blocks for the parent keys are added before the first comment. "Added"
    // sorts before Proxy, so it is placed ahead of the comment that belongs to Proxy, and the
    // closing blank line and comment stay at the end.
    const std::string written =
        "Windows Registry Editor Version 5.00\n"
        "\n"
        "[HKEY_CURRENT_USER\\SOFTWARE]\n"
        "\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Corvane]\n"
        "\n"
        "; exported by the administrator\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Corvane Vantrel]\n"
        "\"Added\"=dword:00000001\n"
        "  ; the proxy, until March\n"
        "\"Proxy\"=\"http://proxy\"\n"
        "\"Timeout\"=dword:0000001e\n"
        "\n"
        "; end\n";
    // UTF-16LE with a byte order mark, each code unit written with its low byte first.
    const auto utf16 = [](const std::string& text) {
        std::string bytes = "\xFF\xFE";
        for (const char16_t unit : platform::Utf8ToUtf16(text)) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        return bytes;
    };
    const auto same = [](const std::string& text) { return text; };
    const auto marked = [](const std::string& text) { return "\xEF\xBB\xBF" + text; };
    const struct {
        const char* form;
        std::function<std::string(const std::string&)> encode;
        const char* lineEnd;
    } cases[] = {
        {"UTF-16LE, CRLF", utf16, "\r\n"},
        {"UTF-8 with a byte order mark, CRLF", marked, "\r\n"},
        {"UTF-8, CRLF", same, "\r\n"},
        {"UTF-8, LF", same, "\n"},
    };
    // Each form is written, changed once, and must come back in the same encoding and line ends.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        TempRegistry::WriteFile(registry_.UserFile(), c.encode(file(exported, c.lineEnd)));
        Key key = Open(HKEY_CURRENT_USER, kSettings, KEY_ALL_ACCESS);
        ASSERT_EQ(Set(key.get(), u"Added", Dword(1)), ERROR_SUCCESS);
        EXPECT_EQ(TempRegistry::ReadFile(registry_.UserFile()), c.encode(file(written, c.lineEnd)));
    }
    // A comment goes with the value it stood before.
    Key key = Open(HKEY_CURRENT_USER, kSettings, KEY_ALL_ACCESS);
    // The value is deleted by its name in lower case.
    ASSERT_EQ(RegDeleteValueW(key.get(), u"proxy"), ERROR_SUCCESS);
    // The comment before Proxy is removed with it.
    EXPECT_EQ(TempRegistry::ReadFile(registry_.UserFile()).find("the proxy"), std::string::npos);
}

TEST_F(RegistryTest, CreatesAndDeletesKeys) {
    HKEY raw = nullptr;
    DWORD disposition = 0;
    // A trailing backslash is accepted, and the missing keys A and B are created on the way.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"A\\B\\C\\", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &raw, &disposition),
              ERROR_SUCCESS);
    Key leaf(raw);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    Key a = Open(HKEY_CURRENT_USER, u"A", KEY_ALL_ACCESS);
    // RegDeleteKeyW refuses a key that still has subkeys.
    EXPECT_EQ(RegDeleteKeyW(a.get(), u"B"), ERROR_ACCESS_DENIED);  // it has a subkey
    EXPECT_EQ(RegDeleteKeyW(a.get(), u"B\\Missing"), ERROR_FILE_NOT_FOUND);
    // An empty subkey deletes the key the handle names.
    EXPECT_EQ(RegDeleteKeyW(leaf.get(), u""), ERROR_SUCCESS);  // the key itself
    EXPECT_EQ(RegDeleteKeyW(a.get(), u"B"), ERROR_SUCCESS);
    // With C gone, B could be deleted, and A\B no longer opens.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"A\\B", 0, KEY_READ, &raw), ERROR_FILE_NOT_FOUND);

    Create(a.get(), u"X\\Y");
    ASSERT_EQ(Set(a.get(), u"v", Dword(1)), ERROR_SUCCESS);
    // A null subkey empties A of its values and subkeys but keeps A itself.
    EXPECT_EQ(RegDeleteTreeW(a.get(), nullptr), ERROR_SUCCESS);  // the content, not the key
    RegistryValue value;
    EXPECT_EQ(Get(a.get(), u"v", value), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(a.get(), u"X", 0, KEY_READ, &raw), ERROR_FILE_NOT_FOUND);
    // A is still there and opens under its lower-case name.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"a", 0, KEY_READ, &raw), ERROR_SUCCESS);
    // A temporary Key, so the handle is closed at once.
    Key{raw};

    // The root itself cannot be deleted.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED);
    // The tree deletion already removed "v".
    EXPECT_EQ(RegDeleteValueW(a.get(), u"v"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, RefusesWhatItCannotStore) {
    HKEY raw = nullptr;
    const auto create = [&](LPCWSTR path, DWORD options = 0) {
        return RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, options, KEY_ALL_ACCESS,
                               nullptr, &raw, nullptr);
    };
    // A leading backslash or an empty segment between two backslashes is a bad path.
    EXPECT_EQ(create(u"\\Leading"), ERROR_BAD_PATHNAME);
    EXPECT_EQ(create(u"A\\\\B"), ERROR_BAD_PATHNAME);
    // Key names holding a line break or a lone surrogate are refused.
    EXPECT_EQ(create(u"Line\nBreak"), ERROR_INVALID_PARAMETER);
    const char16_t loneSurrogate[] = {u'a', 0xD800, 0};
    EXPECT_EQ(create(loneSurrogate), ERROR_INVALID_PARAMETER);
    // Volatile keys are not supported.
    EXPECT_EQ(create(u"Volatile", REG_OPTION_VOLATILE), ERROR_NOT_SUPPORTED);
    // A value name with a carriage return is refused as well.
    EXPECT_EQ(Set(HKEY_CURRENT_USER, u"a\rb", Dword(1)), ERROR_INVALID_PARAMETER);
    // A nonzero size with no data is refused.
    EXPECT_EQ(RegSetValueExW(HKEY_CURRENT_USER, u"x", 0, REG_BINARY, nullptr, 4),
              ERROR_INVALID_PARAMETER);
    // None of the refused calls created the user file.
    EXPECT_FALSE(std::filesystem::exists(registry_.UserFile()));

    // Closing a root handle answers success.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    // The address of a local variable is not a handle and is rejected.
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(&raw)), ERROR_INVALID_HANDLE);
    Key key = Create(HKEY_CURRENT_USER, u"K");
    // Released so the Key's deleter does not close the handle a second time.
    HKEY closed = key.release();
    EXPECT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    // A closed handle is rejected afterwards.
    EXPECT_EQ(Set(closed, u"x", Dword(1)), ERROR_INVALID_HANDLE);
    // Opening an empty path below a root gives back the root handle itself.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"", 0, KEY_READ, &raw), ERROR_SUCCESS);
    EXPECT_EQ(raw, HKEY_CURRENT_USER);
}

TEST_F(RegistryTest, EnumeratesKeysAndValuesInNameOrder) {
    Key key = Create(HKEY_CURRENT_USER, kSettings);
    // Each name is used both for a value and for a subkey, and each dword holds the code of the
    // name's character.
    for (LPCWSTR name : {u"b", u"A", u"c"}) {
        ASSERT_EQ(Set(key.get(), name, Dword(name[0])), ERROR_SUCCESS);
        Create(key.get(), name);
    }
    std::vector<std::u16string> keys, values;
    char16_t name[8];
    DWORD length = 8;
    for (DWORD i = 0; RegEnumKeyExW(key.get(), i, name, &length, nullptr, nullptr, nullptr,
                                    nullptr) == ERROR_SUCCESS;
         ++i, length = 8) {
        // The returned length does not count the NUL.
        keys.emplace_back(name, length);
    }
    DWORD type = 0;
    BYTE data[4];
    DWORD size = 4;
    for (DWORD i = 0;
         RegEnumValueW(key.get(), i, name, &length, nullptr, &type, data, &size) == ERROR_SUCCESS;
         ++i, length = 8, size = 4) {
        values.emplace_back(name, length);
        EXPECT_EQ(type, REG_DWORD);
        // Every character code here is below 256, so the first data byte equals it.
        EXPECT_EQ(data[0], name[0]);
    }
    // The order ignores case: A before b before c, though they were written as b, A, c.
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"A", u"b", u"c"}));
    EXPECT_EQ(values, keys);
    length = 8;
    // Index 3 is one past the last of the three values.
    EXPECT_EQ(RegEnumValueW(key.get(), 3, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    // A one-character name needs room for two units with its NUL.
    length = 1;  // no room for the NUL
    EXPECT_EQ(RegEnumKeyExW(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
}

TEST(RegistryLocation, ComesFromTheEnvironment) {
    using platform::RegistryStore;
    // An explicit path wins. An empty string counts as unset, and the user file then falls back to
    // XDG_CONFIG_HOME. Without XDG_CONFIG_HOME, or with a relative one, it goes under
    // HOME/.config, and the machine file defaults to a fixed path under /etc.
    const struct {
        const char* user;
        const char* machine;
        const char* config;
        const char* home;
        std::string userFile;
        std::string machineFile;
    } cases[] = {
        {"/r/u.reg", "/r/m.reg", "/cfg", "/home/x", "/r/u.reg", "/r/m.reg"},
        {"", "", "/cfg", "/home/x", "/cfg/kivo/registry-hkcu.reg", "/etc/kivo/registry-hklm.reg"},
        {nullptr, nullptr, nullptr, "/home/x", "/home/x/.config/kivo/registry-hkcu.reg",
         "/etc/kivo/registry-hklm.reg"},
        {nullptr, nullptr, "relative", "/home/x", "/home/x/.config/kivo/registry-hkcu.reg",
         "/etc/kivo/registry-hklm.reg"},
    };
    // A null value unsets the variable; any other value replaces it.
    const auto put = [](const char* name, const char* value) {
        value == nullptr ? ::unsetenv(name) : ::setenv(name, value, 1);
    };
    for (const auto& c : cases) {
        put("LS_REGISTRY_HKCU", c.user);
        put("LS_REGISTRY_HKLM", c.machine);
        put("XDG_CONFIG_HOME", c.config);
        put("HOME", c.home);
        // The paths are read again on each call, so each case sees the environment it just set.
        EXPECT_EQ(RegistryStore::UserFilePath(), c.userFile);
        EXPECT_EQ(RegistryStore::MachineFilePath(), c.machineFile);
    }
}

}  // namespace
