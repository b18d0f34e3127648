/*
 * Checks the memory stream from SHCreateMemStream: short reads answering S_FALSE, seeks from
 * start, current position and end, writes that grow it, and Stat.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/com/MemoryStream.h"

namespace {

LARGE_INTEGER Move(LONGLONG by) {
    LARGE_INTEGER move;
    move.QuadPart = by;
    return move;
}

TEST(MemoryStreamTest, ReadsWritesSeeksAndStats) {
    const std::string initial("ab\0cd", 5);
    // The false makes the pointer adopt the reference SHCreateMemStream returns instead of adding
    // one. The five initial bytes include a NUL.
    IStreamPtr stream(SHCreateMemStream(reinterpret_cast<const BYTE*>(initial.data()), 5), false);
    ASSERT_TRUE(stream);

    char buffer[8] = {};
    ULONG read = 0;
    EXPECT_EQ(stream->Read(buffer, 3, &read), S_OK);
    EXPECT_EQ(std::string(buffer, read), std::string("ab\0", 3));
    EXPECT_EQ(stream->Read(buffer, 8, &read), S_FALSE) << "fewer bytes than asked";
    EXPECT_EQ(std::string(buffer, read), "cd");

    ULARGE_INTEGER position;
    // One before the end of 5 bytes is position 4, so XYZ overwrites d and grows the stream to 7.
    EXPECT_EQ(stream->Seek(Move(-1), STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 4u);
    ULONG written = 0;
    EXPECT_EQ(stream->Write("XYZ", 3, &written), S_OK);
    EXPECT_EQ(written, 3u);
    // From position 7, moving back 10 would land at -3, which is refused.
    EXPECT_EQ(stream->Seek(Move(-10), STREAM_SEEK_CUR, &position), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(stream->Seek(Move(1), STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(stream->Read(buffer, 8, &read), S_FALSE);
    EXPECT_EQ(std::string(buffer, read), std::string("b\0cXYZ", 6));

    STATSTG stat;
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.type, STGTY_STREAM);
    EXPECT_EQ(stat.cbSize.QuadPart, 7u);
    EXPECT_EQ(stat.pwcsName, nullptr);

    EXPECT_TRUE(ISequentialStreamPtr(stream));
}

TEST(MemoryStreamTest, WritingPastTheEndFillsTheGapWithZeros) {
    IStreamPtr stream(SHCreateMemStream(nullptr, 0), false);
    // Seeking past the end is allowed. The write then makes the stream 3 bytes, zeros before x.
    EXPECT_EQ(stream->Seek(Move(2), STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(stream->Write("x", 1, nullptr), S_OK);
    EXPECT_EQ(stream->Seek(Move(0), STREAM_SEEK_SET, nullptr), S_OK);
    char buffer[4] = {'?', '?', '?', '?'};
    ULONG read = 0;
    stream->Read(buffer, 4, &read);
    EXPECT_EQ(std::string(buffer, read), std::string("\0\0x", 3));
}

}  // namespace
