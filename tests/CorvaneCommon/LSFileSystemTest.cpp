#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "CorvaneCommon/GuidToString.h"
#include "CorvaneCommon/LSDiag.h"
#include "CorvaneCommon/LSFileSystem.h"
#include "CorvaneCommon/OwnVersion.h"
#include "platform/system/SystemFolders.h"
#include "platform/text/CodePage.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/ThrownBareHResult.h"
#include "tests/support/Utf8Text.h"
#include "tests/support/VersionRecordFile.h"

namespace {

using testsupport::TempDirectory;

constexpr GUID FirstGuid = platform::GuidOf("{11111111-2222-3333-4444-555555555555}");
constexpr GUID SecondGuid = platform::GuidOf("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");

// Hands out the given GUIDs in turn, then repeats the last.
LSFileSystem::GuidSource Guids(std::vector<GUID> guids) {
    auto next = std::make_shared<std::size_t>(0);
    return [guids, next](GUID* guid) {
        *guid = guids[std::min(*next, guids.size() - 1)];
        ++*next;
        return S_OK;
    };
}

using testsupport::Utf8;

std::string FileContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LSFileSystem, FileExtensions) {
    const struct {
        const char16_t* path;
        const char16_t* extension;
        bool message;
    } cases[] = {
        {u"report", u"", false},
        {u"archive.tar.gz", u".gz", false},
        {u"name.", u".", false},
        {u"/a.b/c", u".b/c", false},
        {u"Mail.MSG", u".MSG", true},
        {u"x.Eml", u".Eml", true},
        {u"x.mim", u".mim", true},
        {u"x.mme", u".mme", true},
        {u"x.msg.txt", u".txt", false},
        {u"x.msgx", u".msgx", false},
        {u"x.\u00C9ML", u".\u00C9ML", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetFileExtension(c.path), c.extension) << Utf8(c.path);
        EXPECT_EQ(IsMessageFileExtension(c.path), c.message) << Utf8(c.path);
    }
}

TEST(LSFileSystem, TempFileIsNewPrivateAndNamedByGuid) {
    TempDirectory folder;
    for (const std::string& directory : {folder.Path(), folder.Path() + "/"}) {
        const CStdStr path =
            LSFileSystem::GetTempFilePathWithExt(u"LS", u".docx", platform::Utf8ToUtf16(directory));
        const std::regex form(folder.Path() +
                              R"(/LS\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}\.docx)");
        EXPECT_TRUE(std::regex_match(Utf8(path), form)) << Utf8(path);
        struct stat status {};
        ASSERT_EQ(::lstat(Utf8(path).c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_EQ(status.st_size, 0);
    }
}

TEST(LSFileSystem, TakenNamesAreNeitherReplacedNorFollowed) {
    TempDirectory folder;
    const CStdStr first = CStdStr(u"LS") + GuidToString(FirstGuid) + u".tmp";
    const std::string target = folder.Write("target", "keep me");
    for (const bool link : {false, true}) {
        std::filesystem::remove(folder.File(Utf8(first)));
        if (link) {
            std::filesystem::create_symlink(target, folder.File(Utf8(first)));
        } else {
            folder.Write(Utf8(first), "existing");
        }
        const CStdStr path = LSFileSystem::GetTempFilePathWithExt(u"LS", u".tmp", folder.WidePath(),
                                                                  Guids({FirstGuid, SecondGuid}));
        EXPECT_EQ(Utf8(path), folder.File("LS{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}.tmp"));
        EXPECT_EQ(FileContent(folder.File(Utf8(first))), link ? "keep me" : "existing");
        std::filesystem::remove(Utf8(path));
    }
    EXPECT_EQ(FileContent(target), "keep me");
    EXPECT_EQ(ThrownBareHResult([&] {
                  LSFileSystem::GetTempFilePathWithExt(u"LS", u".tmp", folder.WidePath(),
                                                       Guids({FirstGuid}));
              }),
              E_FAIL);
}

TEST(LSFileSystem, TempFileFailuresThrow) {
    LSDiag::ErrorLoggingEnabled = true;
    testsupport::LogCapture capture;
    TempDirectory folder;
    EXPECT_EQ(ThrownBareHResult([&] {
                  LSFileSystem::GetTempFilePathWithExt(u"LS", u".tmp", folder.WidePath(),
                                                       [](GUID*) { return E_OUTOFMEMORY; });
              }),
              E_OUTOFMEMORY);
    EXPECT_TRUE(
        capture.Contains("LSFileSystem::GetTempFilePathWithExtUnexpected return: 8007000e"));
    EXPECT_EQ(ThrownBareHResult([&] {
                  LSFileSystem::GetTempFilePathWithExt(u"LS", u".tmp", folder.WideFile("missing"));
              }),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(capture.Contains("LSFileSystem::GetTempFilePathWithExt Failed creating " +
                                 folder.File("missing/LS{")));
}

TEST(LSFileSystem, TempFileGoesToTheUsersTemporaryFolder) {
    TempDirectory folder;
    ::setenv("TMPDIR", folder.Path().c_str(), 1);
    const std::string path = Utf8(GetTempFilePath());
    EXPECT_EQ(path.rfind(folder.Path() + "/LS{", 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - 5), "}.tmp");
    EXPECT_TRUE(std::filesystem::exists(path));
    const std::string eml = Utf8(GetTempFilePathForExt(u".eml"));
    EXPECT_EQ(eml.substr(eml.size() - 5), "}.eml");
}

TEST(LSFileSystem, ReadBinaryFile) {
    TempDirectory folder;
    const std::string bytes("a\0b\xff", 4);
    folder.Write("data", bytes);
    folder.Write("empty", "");
    const std::vector<BYTE> read = LSFileSystem::ReadBinaryFile(folder.WideFile("data"));
    EXPECT_EQ(std::string(read.begin(), read.end()), bytes);
    EXPECT_TRUE(LSFileSystem::ReadBinaryFile(folder.WideFile("empty")).empty());
    const struct {
        std::u16string path;
        int error;
    } failures[] = {{folder.WideFile("missing"), ENOENT}, {folder.WidePath(), EISDIR}};
    for (const auto& f : failures) {
        try {
            LSFileSystem::ReadBinaryFile(f.path);
            ADD_FAILURE() << "no throw";
        } catch (int error) {
            EXPECT_EQ(error, f.error);
        }
    }
}

TEST(LSFileSystem, FileVersionOfModules) {
    TempDirectory folder;
    testsupport::WriteVersionRecordFile(folder.File("module.so"), 24, 4, 0, 17891, 5000);
    folder.Write("plain.so", "no version here");
    const auto version = LSFileSystem::GetFileVersion(folder.WideFile("module.so"));
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(LSFileSystem::FormatVersion(*version), u"24.4.0.17891");
    EXPECT_FALSE(LSFileSystem::GetFileVersion(folder.WideFile("plain.so")).has_value());
    EXPECT_FALSE(LSFileSystem::GetFileVersion(folder.WideFile("missing.so")).has_value());
    EXPECT_EQ(LSFileSystem::FormatVersion({65535, 0, 7, 1}), u"65535.0.7.1");
}

TEST(LSFileSystem, OwnModuleIsTheBinaryHoldingThisCode) {
    const CStdStr own = LSFileSystem::GetModulePath(GetModuleHandleW(nullptr));
    EXPECT_EQ(Utf8(own), std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(LSFileSystem::GetModulePath(nullptr), own);
    const auto version = LSFileSystem::GetFileVersion(own);
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->major, OwnVersionRecord.info.dwFileVersionMS >> 16);
    EXPECT_EQ(version->revision, OwnVersionRecord.info.dwFileVersionLS & 0xFFFF);
    platform::ResourceModule library(u"/opt/kivo/KIVOCommonResources32.json");
    EXPECT_EQ(LSFileSystem::GetModulePath(&library), u"/opt/kivo/KIVOCommonResources32.json");
}

// A system folder of its own for each test, with fake host libraries.
class HostVersionGate : public ::testing::Test {
protected:
    HostVersionGate() { LSDiag::ErrorLoggingEnabled = true; }
    void WriteHost(WORD major, WORD minor, WORD build, WORD revision) {
        system_.WriteHost({major, minor, build, revision});
    }
    static FileVersion Own() { return testsupport::ProjectVersion(); }

    testsupport::HostSystemFolder system_;
    testsupport::LogCapture capture_;
    HINSTANCE own_ = GetModuleHandleW(nullptr);
};

TEST_F(HostVersionGate, RevisionIsNotCompared) {
    const FileVersion own = Own();
    WriteHost(own.major, own.minor, own.build, static_cast<WORD>(own.revision + 1));
    EXPECT_TRUE(LSFileSystem::CheckVersionAgainstHost(own_));
    EXPECT_TRUE(capture_.Lines().empty());
}

TEST_F(HostVersionGate, OtherBuildFailsWithBothVersions) {
    const FileVersion own = Own();
    WriteHost(own.major, own.minor, static_cast<WORD>(own.build + 1), own.revision);
    EXPECT_FALSE(LSFileSystem::CheckVersionAgainstHost(own_));
    FileVersion host = own;
    host.build++;
    const auto lines = capture_.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Current version " + Utf8(LSFileSystem::FormatVersion(own)) +
                                 " mismatch with KIVO " + Utf8(LSFileSystem::FormatVersion(host)));
}

TEST_F(HostVersionGate, ExactLineForTheProjectsVersion) {
    testsupport::WriteVersionRecordFile(system_.Folder().File("own.so"), 24, 4, 0, 17891);
    platform::ResourceModule module(system_.Folder().WideFile("own.so"));
    WriteHost(24, 4, 1, 17891);
    EXPECT_FALSE(LSFileSystem::CheckVersionAgainstHost(&module));
    EXPECT_TRUE(capture_.Contains("Current version 24.4.0.17891 mismatch with KIVO 24.4.1.17891"));
    WriteHost(24, 4, 0, 17000);
    EXPECT_TRUE(LSFileSystem::CheckVersionAgainstHost(&module));
}

TEST_F(HostVersionGate, MissingVersionsFailTheCheck) {
    system_.Folder().Write("plain.so", "no record");
    platform::ResourceModule plain(system_.Folder().WideFile("plain.so"));
    EXPECT_FALSE(LSFileSystem::CheckVersionAgainstHost(own_));  // no host library
    WriteHost(1, 2, 3, 4);
    EXPECT_FALSE(LSFileSystem::CheckVersionAgainstHost(&plain));  // own module without record
    system_.Folder().Write("KIVO32.dll", "no record");
    EXPECT_FALSE(LSFileSystem::CheckVersionAgainstHost(own_));
    const auto lines = capture_.Lines();
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.text, "Failed comparing version with KIVO32.dll");
    }
}

TEST_F(HostVersionGate, UnknownSystemDirectoryThrows) {
    ::setenv(SystemDirectoryVariable, "relative/dir", 1);
    EXPECT_EQ(ThrownBareHResult([&] { LSFileSystem::CheckVersionAgainstHost(own_); }), E_FAIL);
    EXPECT_TRUE(capture_.Contains("Failed getting system directory 161"));
}

}  // namespace
