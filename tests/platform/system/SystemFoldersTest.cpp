/*
 * Tests the calls that name system folders, each read from environment variables set through
 * SetVariable. The temp path comes from TMPDIR, the system directory from the variable named by
 * SystemDirectoryVariable, and the documents folder from XDG_DOCUMENTS_DIR or else HOME. Results
 * are counted in UTF-16 units without the terminator, and buffers that are too small get nothing
 * written.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/LastError.h"
#include "platform/system/SystemFolders.h"

namespace {

void SetVariable(const char* name, const char* value) {
    if (value == nullptr) {
        ::unsetenv(name);
    } else {
        ::setenv(name, value, 1);
    }
}

struct FolderCase {
    const char* value;  // null: unset
    std::u16string expected;
};

TEST(SystemFolders, TempPathEndsInSlash) {
    // An unset or relative TMPDIR falls back to /tmp/. A trailing slash is added only when it is
    // missing.
    const FolderCase cases[] = {
        {nullptr, u"/tmp/"},
        {"/var/tmp", u"/var/tmp/"},
        {"/var/tmp/", u"/var/tmp/"},
        {"relative", u"/tmp/"},
    };
    for (const auto& c : cases) {
        SetVariable("TMPDIR", c.value);
        char16_t buffer[260] = {};
        EXPECT_EQ(GetTempPathW(260, buffer), c.expected.size());
        EXPECT_EQ(std::u16string(buffer), c.expected);
    }
}

TEST(SystemFolders, SmallBufferGetsTheSizeNeeded) {
    SetVariable("TMPDIR", "/var/tmp");
    char16_t buffer[4] = {u'z', 0};
    // "/var/tmp/" is 9 units, so 10 are needed with the terminator, and the 4-unit buffer keeps
    // its 'z'. "/opt/kivo" is 9 units as well and gives the same 10. Note that GetSystemDirectoryW
    // takes the buffer before the size.
    EXPECT_EQ(GetTempPathW(4, buffer), 10u);
    EXPECT_EQ(buffer[0], u'z');
    SetVariable(SystemDirectoryVariable, "/opt/kivo");
    EXPECT_EQ(GetSystemDirectoryW(buffer, 4), 10u);
}

TEST(SystemFolders, SystemDirectoryIsConfigured) {
    const FolderCase cases[] = {
        {nullptr, DefaultSystemDirectory},
        {"/opt/kivo/lib", u"/opt/kivo/lib"},
    };
    for (const auto& c : cases) {
        SetVariable(SystemDirectoryVariable, c.value);
        char16_t buffer[520] = {};
        EXPECT_EQ(GetSystemDirectoryW(buffer, 520), c.expected.size());
        EXPECT_EQ(std::u16string(buffer), c.expected);
    }
    // An empty or relative setting is refused: the call returns 0 and sets ERROR_BAD_PATHNAME.
    for (const char* wrong : {"", "lib/kivo"}) {
        SetVariable(SystemDirectoryVariable, wrong);
        char16_t buffer[520] = {};
        SetLastError(0);
        EXPECT_EQ(GetSystemDirectoryW(buffer, 520), 0u);
        EXPECT_EQ(GetLastError(), ERROR_BAD_PATHNAME);
    }
}

TEST(SystemFolders, DocumentsFolderFromXdgOrHome) {
    // XDG_DOCUMENTS_DIR is used as it stands and wins over HOME. A HOME of "/" gives "/Documents",
    // not "//Documents". With neither variable set, the call returns E_FAIL and leaves the buffer
    // empty.
    const struct {
        const char* xdg;
        const char* home;
        HRESULT hr;
        std::u16string expected;
    } cases[] = {
        {"/data/docs", "/home/u", S_OK, u"/data/docs"},
        {nullptr, "/home/u", S_OK, u"/home/u/Documents"},
        {nullptr, "/", S_OK, u"/Documents"},
        {nullptr, nullptr, E_FAIL, u""},
    };
    for (const auto& c : cases) {
        SetVariable("XDG_DOCUMENTS_DIR", c.xdg);
        SetVariable("HOME", c.home);
        char16_t buffer[260] = {};
        EXPECT_EQ(GetDocumentsFolder(buffer, 260), c.hr);
        EXPECT_EQ(std::u16string(buffer), c.expected);
    }
    SetVariable("HOME", "/home/u");
    char16_t small[8] = {};
    // XDG_DOCUMENTS_DIR is still unset from the last case, so the result would be
    // "/home/u/Documents", which is 17 units and cannot fit in 8.
    EXPECT_EQ(GetDocumentsFolder(small, 8), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
