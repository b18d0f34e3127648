/*
 * Tests LSSetting, which reads a named setting from four registry keys in a fixed order: user
 * policy, machine policy, user settings, machine settings, and then the caller's default. Each
 * test writes .reg text into a temporary registry and reads it back through GetInstance, checking
 * both the value and the source index, which runs 0 to 4 in that order. Saving values, key paths
 * taken from machine values, reopening a deleted key and module file names are covered too.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "CorvaneCommon/LSDiag.h"
#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogWriters.h"
#include "platform/registry/Registry.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempRegistry.h"

namespace {

using testsupport::TempRegistry;

// Every file written by Write starts with this header, followed by the key lines below.
constexpr char kHeader[] = "Windows Registry Editor Version 5.00\n\n";
constexpr char kUserPolicy[] =
    "[HKEY_CURRENT_USER\\SOFTWARE\\Policies\\Corvane\\Corvane Vantrel]\n";
constexpr char kMachinePolicy[] =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Corvane\\Corvane Vantrel]\n";
constexpr char kUser[] = "[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Corvane Vantrel]\n";
constexpr char kMachine[] = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Corvane Vantrel]\n";

// hex(N): data of a UTF-16LE text with its NUL (and a second NUL for a multi-string).
std::string HexText(const std::u16string& text) {
    // Each code unit becomes two bytes, low byte first. For example, u"A" gives "41,00," and the
    // final "00,00" adds its NUL, making "41,00,00,00".
    std::string hex;
    // Two hex digits, a comma and the NUL that snprintf adds need four bytes.
    char byte[4];
    for (char16_t c : text) {
        for (int shift : {0, 8}) {
            snprintf(byte, sizeof byte, "%02x,", (c >> shift) & 0xFF);
            hex += byte;
        }
    }
    return hex + "00,00";
}

class LSSettingTest : public ::testing::Test {
protected:
    // Both files are replaced whole, so each test sees only the data it passes.
    void Write(const std::string& user, const std::string& machine) {
        TempRegistry::WriteFile(registry_.UserFile(), kHeader + user);
        TempRegistry::WriteFile(registry_.MachineFile(), kHeader + machine);
    }
    LSSetting& Store() { return LSSetting::GetInstance(); }

    TempRegistry registry_;
};

TEST_F(LSSettingTest, NumbersComeFromTheStrongestSource) {
    Write(std::string(kUserPolicy) + "\"Both\"=dword:00000007\n" + kUser +
              "\"Both\"=dword:00000002\n\"UserOnly\"=dword:00000003\n",
          std::string(kMachinePolicy) + "\"MachinePolicy\"=dword:00000004\n" + kMachine +
              "\"MachineOnly\"=dword:00000005\n\"Both\"=dword:00000009\n");
    // "Both" exists in three keys and the user policy wins. "both" in lower case shows that names
    // match regardless of case. "Missing" falls back to 42 with source 4.
    const struct {
        const char16_t* name;
        DWORD value;
        LONG source;
    } cases[] = {
        {u"Both", 7, 0},        {u"MachinePolicy", 4, 1}, {u"UserOnly", 3, 2},
        {u"MachineOnly", 5, 3}, {u"Missing", 42, 4},      {u"both", 7, 0},
    };
    for (const auto& c : cases) {
        const auto details = Store().GetUserDwordConfigDetails(c.name, 42);
        EXPECT_EQ(details.dwordValue, c.value) << CStdStr(c.name);
        EXPECT_EQ(details.source, c.source) << CStdStr(c.name);
    }
    // The dword 3 reads as true, and a missing name gives its default.
    EXPECT_TRUE(Store().GetBool(u"UserOnly", false));
    EXPECT_FALSE(Store().GetBool(u"Missing", false));
}

TEST_F(LSSettingTest, ATextWhereANumberIsExpectedIsSkippedWithTwoErrors) {
    // The user value is text where a dword is needed, so it is passed over and the machine dword 5
    // is used.
    Write(std::string(kUser) + "\"Count\"=\"1\"\n", std::string(kMachine) + "\"Count\"=dword:5\n");
    LSDiag::ErrorLoggingEnabled = true;
    testsupport::LogCapture capture;
    const auto details = Store().GetUserDwordConfigDetails(u"Count", 0);
    EXPECT_EQ(details.dwordValue, 5u);
    EXPECT_EQ(details.source, 3);
    // One error comes from the type check and the other from the failed lookup in source 2.
    EXPECT_TRUE(capture.Contains("Failed to read dword registry key invalid type 1"));
    EXPECT_TRUE(capture.Contains("Error retrieving key: Count from: 2 error: 0"));
}

TEST_F(LSSettingTest, TextValues) {
    // The expand-string below names this variable, so its value is substituted when the value is
    // read.
    setenv("LS_SETTING_TEST_DIR", "/srv/data", 1);
    // A 300-character value checks that long texts come back whole.
    const std::u16string longText(300, u'x');
    Write(std::string(kUser) + "\"Expand\"=hex(2):" + HexText(u"%LS_SETTING_TEST_DIR%\\logs") +
              "\n\"Multi\"=hex(7):" + HexText(std::u16string(u"first\0second\0", 13)) +
              "\n\"Long\"=\"" + std::string(longText.begin(), longText.end()) +
              "\"\n\"Empty\"=\"\"\n\"Number\"=dword:00000001\n",
          std::string(kMachine) + "\"Empty\"=\"machine\"\n\"Number\"=\"machine text\"\n");
    const struct {
        const char16_t* name;
        std::u16string value;
        LONG source;
    } cases[] = {
        {u"Expand", u"/srv/data\\logs", 2},
        {u"Multi", u"first", 2},
        {u"Long", longText, 2},
        {u"Empty", u"", 2},  // an empty value hides the weaker sources and the default
        {u"Number", u"machine text", 3},
        {u"Missing", u"fallback", 4},
    };
    // Multi keeps only its first string. Number is a dword in the user key, so the machine text
    // from source 3 is taken.
    for (const auto& c : cases) {
        const auto details = Store().GetUserStringConfigDetails(c.name, u"fallback");
        EXPECT_EQ(details.stringValue, c.value) << CStdStr(c.name);
        EXPECT_EQ(details.source, c.source) << CStdStr(c.name);
    }
}

TEST_F(LSSettingTest, MissingMachineAndPolicyKeysLeaveTheUserSource) {
    // No keys were written, so the default 3 comes back from source 4.
    const auto details = Store().GetUserDwordConfigDetails(u"Anything", 3);
    EXPECT_EQ(details.dwordValue, 3u);
    EXPECT_EQ(details.source, 4);
    // The user settings key was created, so a value written there is found.
    ASSERT_TRUE(Store().SaveUserString(u"Name", u"value", u""));
    EXPECT_EQ(Store().GetUserStringConfigDetails(u"Name", u"").source, 2);
}

TEST_F(LSSettingTest, SaveUserStringWritesOnlyAChangedValue) {
    // The user key is empty and the machine key holds "machine".
    Write(std::string(kUser), std::string(kMachine) + "\"Given\"=\"machine\"\n");
    const std::string before = TempRegistry::ReadFile(registry_.UserFile());
    // Saving the value already in effect leaves the user file unchanged byte for byte.
    EXPECT_TRUE(Store().SaveUserString(u"Given", u"machine", u""));
    EXPECT_EQ(TempRegistry::ReadFile(registry_.UserFile()), before);
    // A different value is written to the user key, which then outranks the machine key.
    EXPECT_TRUE(Store().SaveUserString(u"Given", u"mine", u""));
    const auto details = Store().GetUserStringConfigDetails(u"Given", u"");
    EXPECT_EQ(details.stringValue, u"mine");
    EXPECT_EQ(details.source, 2);
}

TEST_F(LSSettingTest, ADeletedUserKeyIsReopenedForReadingAndWriting) {
    Write(std::string(kUser) + "\"Value\"=dword:00000001\n", "");
    EXPECT_EQ(Store().GetUserDword(u"Value", 0), 1u);
    // Another program replaces the key: deleted, then made anew with another value.
    const CStdStr path = LSSetting::GetSettingsKeyPath();
    // The store read this key above, so its next read must notice the deletion and open the new
    // key.
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str()), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD two = 2;
    RegSetValueExW(key, u"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4);
    RegCloseKey(key);
    // The "Key Deleted" line is a diag message, so it shows only with diag logging on and verbose
    // level 1.
    LSDiag::DiagLoggingEnabled = true;
    FLAGS_v = 1;
    testsupport::LogCapture capture;
    EXPECT_EQ(Store().GetUserDword(u"Value", 0), 2u);
    EXPECT_TRUE(capture.Contains("GetUserDwordConfigDetails Key Deleted source: 2"));
    // A write after the reopen also reaches the new key.
    EXPECT_TRUE(Store().SaveUserString(u"Saved", u"after reopen", u""));
    EXPECT_EQ(Store().GetUserString(u"Saved", u""), u"after reopen");
}

TEST_F(LSSettingTest, CompanyAndProductNameTheKeys) {
    // A 200-character company name checks that long names are used whole in the path.
    const std::string company(200, 'C');
    // Company and ProductName under the machine KIVO key form the user settings path
    // SOFTWARE\company\product.
    Write(std::string("[HKEY_CURRENT_USER\\SOFTWARE\\") + company + "\\Product]\n\"V\"=\"found\"\n",
          std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KIVO]\n\"Company\"=\"") + company +
              "\"\n\"ProductName\"=\"Product\"\n");
    EXPECT_EQ(LSSetting::GetSettingsKeyPath(),
              u"SOFTWARE\\" + std::u16string(company.begin(), company.end()) + u"\\Product");
    EXPECT_EQ(Store().GetUserString(u"V", u""), u"found");
}

TEST_F(LSSettingTest, AMissingProductNameMakesBothNamesFallBack) {
    // ProductName is absent, so the given Company is ignored as well and the default names form
    // the policy path.
    Write("", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KIVO]\n\"Company\"=\"Other\"\n");
    EXPECT_EQ(LSSetting::GetPolicyKeyPath(), u"SOFTWARE\\Policies\\Corvane\\Corvane Vantrel");
}

TEST(ModuleFileName, OwnModuleAndExecutable) {
    // GetOwnModuleFileName gives the bare name. GetModuleFileNameSafe on the process handle gives
    // a full path whose last part is that name.
    EXPECT_EQ(GetOwnModuleFileName(), u"CorvaneCommon_tests");
    const CStdStr path = LSSetting::GetModuleFileNameSafe(GetModuleHandleW(nullptr));
    EXPECT_EQ(path.substr(path.rfind(u'/') + 1), u"CorvaneCommon_tests");
}

}  // namespace
