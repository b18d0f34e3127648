/*
 * Checks GetUserNameW against the login name that the password database gives for the effective
 * user id. It also checks the size protocol: the size always counts the terminating NUL, both on
 * success and when it reports the room needed.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <string>

#include "platform/LastError.h"
#include "platform/system/UserName.h"
#include "platform/text/CodePage.h"

namespace {

TEST(UserName, TheEffectiveUsersLoginNameWhenItFits) {
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    const std::u16string expected = platform::Utf8ToUtf16(entry->pw_name);
    const auto needed = static_cast<DWORD>(expected.size() + 1);

    char16_t buffer[256] = {};
    DWORD size = 256;
    ASSERT_TRUE(GetUserNameW(buffer, &size));
    EXPECT_EQ(std::u16string(buffer), expected);
    // The size written back on success counts the terminator, so it is the name length plus one.
    EXPECT_EQ(size, needed);

    // One unit short of the name and its end: the room it needs, nothing written.
    char16_t small[256] = {u'#'};
    size = needed - 1;
    EXPECT_FALSE(GetUserNameW(small, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(small[0], u'#');
    // A null buffer with size 0 is the sizing call, and it reports the same room needed.
    size = 0;
    EXPECT_FALSE(GetUserNameW(nullptr, &size));
    EXPECT_EQ(size, needed);

    // A null size pointer cannot be answered, so the call fails with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(GetUserNameW(buffer, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
