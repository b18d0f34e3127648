/*
 * Tests the reading of file versions from files that carry a VersionRecord somewhere in their
 * bytes. The search must find a whole record that passes its checks at any offset, including
 * across the reader's 64 KiB block boundaries. It must pass over bare markers, cut records and
 * spoilt copies. ReadVersion drives the three calls in order (size, copy, root "\" query) and
 * prints the fixed info's file version as two 8-digit hex words.
 */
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
    // Seeded with 7 so that the check below shows the call writes 0 into the handle.
    DWORD handle = 7;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    EXPECT_EQ(handle, 0u);
    // A size of 0 means there is no version. The caller looks at the last error to find out why.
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
    // For versions 24, 4, 0, 17891, the MS word is 24 << 16 | 4 = 0x00180004 and the LS word is
    // 17891 = 0x000045e3, giving "00180004.000045e3".
    std::snprintf(text, sizeof text, "%08x.%08x", info->dwFileVersionMS, info->dwFileVersionLS);
    return text;
}

TEST(VersionInfo, RecordIsFoundWhereverItLies) {
    testsupport::TempDirectory folder;
    // The record starts at 0, just short of the first 64 KiB boundary, exactly on it, one byte
    // before the second boundary, and 3 MiB in.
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

std::string Bytes(const platform::VersionRecord& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// Pieces and spoilt copies of records, as a binary may hold them beside its own record: the code
// that writes or searches for a record leaves the marker and signature in its constants.
std::vector<std::string> Decoys() {
    const std::string marker(platform::VersionRecordMarker, sizeof platform::VersionRecordMarker);
    platform::VersionRecord badCheck = platform::MakeVersionRecord(9, 8, 7, 6);
    // Flipping one bit of the stored check makes an otherwise intact record fail verification.
    badCheck.check ^= 1;
    platform::VersionRecord badSize = platform::MakeVersionRecord(9, 8, 7, 6);
    badSize.size += 4;
    // The check is recomputed after the size is changed, so only the size is wrong.
    badSize.check = platform::VersionRecordCheck(badSize);
    platform::VersionRecord changed = platform::MakeVersionRecord(9, 8, 7, 6);
    // The version is changed after the check was computed, so the stored check no longer matches
    // the contents.
    changed.info.dwFileVersionLS = 0x0076004f;
    platform::VersionRecord badSignature = platform::MakeVersionRecord(9, 8, 7, 6);
    badSignature.info.dwSignature = 0;
    // The check is recomputed again, so only the zero signature disqualifies this copy.
    badSignature.check = platform::VersionRecordCheck(badSignature);
    const std::string record = Bytes(platform::MakeVersionRecord(9, 8, 7, 6));
    return {
        marker + std::string(100, 'y'),
        record.substr(0, 28) + "Override the version",  // marker, size, signature, structure
        Bytes(badCheck),
        Bytes(badSize),
        Bytes(changed),
        Bytes(badSignature),
        record.substr(0, record.size() - 1),
    };
}

TEST(VersionInfo, TheWholeRecordIsFoundAmongDecoysBeforeAndAfterIt) {
    testsupport::TempDirectory folder;
    std::string decoys;
    for (const std::string& decoy : Decoys()) {
        // The filler text keeps each decoy from running straight into the next.
        decoys += decoy + "filler";
    }
    const std::string record = testsupport::VersionRecordBytes(24, 4, 0, 17891);
    // Decoys and the record in the first block, across the block boundary of the reader
    // (64 KiB), and ending or starting exactly at it.
    const std::size_t fillers[] = {0,
                                   1000,
                                   65536 - 50,
                                   65536 - decoys.size() - 10,
                                   65536 - decoys.size() - record.size(),
                                   65536 - decoys.size()};
    for (const std::size_t filler : fillers) {
        SCOPED_TRACE(filler);
        // The real record is flanked by decoys on both sides. The same bytes without the record
        // must yield no version at all.
        folder.Write("module", std::string(filler, 'x') + decoys + record + decoys);
        EXPECT_EQ(ReadVersion(folder.WideFile("module")), "00180004.000045e3");
        folder.Write("decoys only", std::string(filler, 'x') + decoys + decoys);
        EXPECT_EQ(ReadVersion(folder.WideFile("decoys only")), "");
    }
}

TEST(VersionInfo, FilesWithoutRecordHaveNoVersion) {
    testsupport::TempDirectory folder;
    const std::string record = testsupport::VersionRecordBytes(1, 2, 3, 4);
    folder.Write("plain", std::string(100000, 'p'));
    folder.Write("cut", record.substr(0, record.size() - 1));
    folder.Write("empty", "");
    // A file without a whole record reports ERROR_RESOURCE_TYPE_NOT_FOUND, while a file that does
    // not exist reports ERROR_FILE_NOT_FOUND.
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
    // The copy needs exactly sizeof(VersionRecord) bytes, so a buffer one byte short fails with
    // ERROR_INSUFFICIENT_BUFFER.
    std::vector<unsigned char> block(sizeof(platform::VersionRecord));
    SetLastError(0);
    EXPECT_FALSE(GetFileVersionInfoW(path.c_str(), 0, block.size() - 1, block.data()));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, block.size(), block.data()));
    void* value = nullptr;
    UINT length = 0;
    // Only the root "\" query is answered. A sub-block path fails, and so does a root query on a
    // zeroed block that holds no record.
    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo", &value, &length));
    const std::vector<unsigned char> other(block.size(), 0);
    EXPECT_FALSE(VerQueryValueW(other.data(), u"\\", &value, &length));
}

}  // namespace
