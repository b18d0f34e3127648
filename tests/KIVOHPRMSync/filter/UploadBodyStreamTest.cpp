/*
 * Tests UploadBodyStream, a read-only IStream that joins a head string, a fixed count of bytes
 * from an open file and a tail string into one body. The fixture writes the file to a temporary
 * folder and opens it for each stream. Reads in several block sizes, and from sought positions,
 * must give the same bytes. A file shorter than the announced count fails the read instead of
 * shortening the body.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "CorvaneCommon/LSDiag.h"
#include "KIVOHPRMSync/filter/UploadBodyStream.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDirectory.h"

namespace {

class UploadBodyStreamTest : public testing::Test {
protected:
    // Turns error logging on so the short-file failure reaches the captured log.
    UploadBodyStreamTest() { LSDiag::ErrorLoggingEnabled = true; }

    // A stream of "head", the first `fileSize` bytes of a file holding `content`, and "tail".
    IStreamPtr Open(const std::string& content, ULONGLONG fileSize) {
        const std::string path = folder_.Write("document.bin", content);
        // Passing false adopts the reference Create returns instead of adding another.
        return IStreamPtr(
            UploadBodyStream::Create("head", FileHandleHolder(std::fopen(path.c_str(), "rb")),
                                     fileSize, "tail", CStdStr(path)),
            false);
    }

    // Reads the stream to its end in blocks of `block` bytes; the bytes and the last result.
    static std::string ReadAll(IStream* stream, ULONG block, HRESULT& last) {
        std::string bytes;
        std::string buffer(block, '\0');
        ULONG read = 0;
        // Stops at the first result other than S_OK, keeping the bytes of that last read too.
        do {
            last = stream->Read(buffer.data(), block, &read);
            bytes.append(buffer.data(), read);
        } while (last == S_OK);
        return bytes;
    }

    testsupport::TempDirectory folder_;
};

TEST_F(UploadBodyStreamTest, ReadsHeadFileAndTailInAnyBlocksAndFromAnyPosition) {
    const std::string content("file\0bytes", 10);
    const IStreamPtr stream = Open(content, content.size());
    STATSTG stat{};
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.type, STGTY_STREAM);
    // Head 4 + file 10 + tail 4 = 18 bytes.
    EXPECT_EQ(stat.cbSize.QuadPart, 18u);
    for (const ULONG block : {1u, 3u, 7u, 64u}) {
        SCOPED_TRACE(block);
        ASSERT_EQ(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr), S_OK);
        HRESULT last = S_OK;
        EXPECT_EQ(ReadAll(stream, block, last), "head" + content + "tail");
        EXPECT_EQ(last, S_FALSE);
    }
    LARGE_INTEGER back{};
    back.QuadPart = -9;
    ULARGE_INTEGER position{};
    // Nine back from 18 is position 9. Past the 4 head bytes this is file index 5, so the read
    // gives the file's last five bytes and then the tail.
    ASSERT_EQ(stream->Seek(back, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 9u);
    HRESULT last = S_OK;
    EXPECT_EQ(ReadAll(stream, 4, last), std::string("bytestail"));
    back.QuadPart = -1;
    EXPECT_EQ(stream->Seek(back, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
    ULONG written = 1;
    EXPECT_EQ(stream->Write("x", 1, &written), STG_E_ACCESSDENIED);
    EXPECT_EQ(written, 0u);
}

// The body's size was announced when the file was opened: a file that has shrunk since must
// not make a shorter body.
TEST_F(UploadBodyStreamTest, AFileThatEndsBeforeItsSizeFailsTheRead) {
    // The file holds 5 bytes, but 10 are announced.
    const IStreamPtr stream = Open("12345", 10);
    testsupport::LogCapture log;
    HRESULT last = S_OK;
    EXPECT_EQ(ReadAll(stream, 64, last), "head12345");
    EXPECT_EQ(last, STG_E_READFAULT);
    EXPECT_TRUE(log.Contains("ended after 5 of 10 bytes"));
}

TEST_F(UploadBodyStreamTest, OnlyTheSizeAtOpeningIsSent) {
    // Ten bytes are on disk and four are announced, so only those four go between head and tail.
    const IStreamPtr stream = Open("1234567890", 4);
    HRESULT last = S_OK;
    EXPECT_EQ(ReadAll(stream, 64, last), "head1234tail");
}

}  // namespace
