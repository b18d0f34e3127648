#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "CorvaneCommon/FileHandleHolder.h"
#include "CorvaneCommon/HandleHolder.h"
#include "platform/system/FileApi.h"
#include "tests/support/TempDirectory.h"

namespace {

TEST(HandleHolder, ReleaseClosesOnceAndEmpties) {
    testsupport::TempDirectory folder;
    folder.Write("file", "x");
    HandleHolder holder(CreateFileW(folder.WideFile("file").c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(holder.Get(), INVALID_HANDLE_VALUE);
    holder.Release();
    EXPECT_EQ(holder.Get(), INVALID_HANDLE_VALUE);
    holder.Release();
    HandleHolder empty;
    EXPECT_EQ(empty.Get(), INVALID_HANDLE_VALUE);
}

TEST(FileHandleHolder, ReleaseClosesTheStream) {
    testsupport::TempDirectory folder;
    FileHandleHolder holder(std::fopen(folder.Write("file", "x").c_str(), "rb"));
    ASSERT_NE(holder.Get(), nullptr);
    const int descriptor = fileno(holder.Get());
    holder.Release();
    EXPECT_EQ(holder.Get(), nullptr);
    EXPECT_EQ(fcntl(descriptor, F_GETFD), -1);
    holder.Release();
}

}  // namespace
