#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/LastError.h"
#include "platform/system/VersionInfo.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/VersionRecordFile.h"

namespace {

// The file version read through the three calls, as "MS.LS" in hexadecimal; empty when absent.
std::string ReadVersion(const std::u16string& path) {
    DWORD handle = 7;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    EXPECT_EQ(handle, 0u);
    if (size == 0) {
        return {};
    }
    std::vector<unsigned char> block(size);
    EXPECT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    EXPECT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(info->dwSignature, VS_FFI_SIGNATURE);
    char text[32];
    std::snprintf(text, sizeof text, "%08x.%08x", info->dwFileVersionMS, info->dwFileVersionLS);
    return text;
}

TEST(VersionInfo, RecordIsFoundWhereverItLies) {
    testsupport::TempDirectory folder;
    const std::size_t offsets[] = {0, 65536 - 30, 65536 - 67, 65536, 65536 * 2 - 1, 3 << 20};
    for (const std::size_t offset : offsets) {
        const std::string path = folder.File("module-" + std::to_string(offset));
        testsupport::WriteVersionRecordFile(path, 24, 4, 0, 17891, offset);
        EXPECT_EQ(ReadVersion(folder.WideFile("module-" + std::to_string(offset))),
                  "00180004.000045e3")
            << offset;
    }
}

TEST(VersionInfo, MarkerWithoutSignatureIsPassedOver) {
    testsupport::TempDirectory folder;
    std::string decoy(platform::VersionRecordMarker, sizeof platform::VersionRecordMarker);
    decoy += std::string(60, 'y');
    folder.Write("module", decoy + testsupport::VersionRecordBytes(1, 2, 3, 4) +
                               testsupport::VersionRecordBytes(5, 6, 7, 8));
    EXPECT_EQ(ReadVersion(folder.WideFile("module")), "00010002.00030004");
}

TEST(VersionInfo, FilesWithoutRecordHaveNoVersion) {
    testsupport::TempDirectory folder;
    const std::string record = testsupport::VersionRecordBytes(1, 2, 3, 4);
    folder.Write("plain", std::string(100000, 'p'));
    folder.Write("cut", record.substr(0, record.size() - 1));
    folder.Write("empty", "");
    const struct {
        std::string name;
        DWORD error;
    } cases[] = {
        {"plain", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"cut", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"empty", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"missing", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(ReadVersion(folder.WideFile(c.name)), "") << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
}

TEST(VersionInfo, BlockQueriesAreChecked) {
    testsupport::TempDirectory folder;
    testsupport::WriteVersionRecordFile(folder.File("module"), 1, 2, 3, 4);
    const std::u16string path = folder.WideFile("module");
    std::vector<unsigned char> block(sizeof(platform::VersionRecord));
    SetLastError(0);
    EXPECT_FALSE(GetFileVersionInfoW(path.c_str(), 0, block.size() - 1, block.data()));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, block.size(), block.data()));
    void* value = nullptr;
    UINT length = 0;
    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo", &value, &length));
    const std::vector<unsigned char> other(block.size(), 0);
    EXPECT_FALSE(VerQueryValueW(other.data(), u"\\", &value, &length));
}

}  // namespace
