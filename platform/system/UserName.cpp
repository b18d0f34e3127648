/*
 * Gives the effective user's login name in the platform's two-call buffer form: EffectiveUserName
 * looks up the account entry for geteuid and converts its name from UTF-8 to UTF-16, and
 * GetUserNameW then compares the caller's size with that length plus the NUL before it copies
 * anything.
 */
#include "platform/system/UserName.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/LastError.h"
#include "platform/text/CodePage.h"

namespace {

// The account name of the effective user; false when it has no account entry.
bool EffectiveUserName(std::u16string& name) {
    // Scratch space for the entry's strings. When an entry needs more than 16384 bytes, getpwuid_r
    // returns nonzero, and that is reported the same way as a missing entry.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_name == nullptr) {
        return false;
    }
    name = platform::Utf8ToUtf16(found->pw_name);
    return true;
}

}  // namespace

BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) {
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string name;
    if (!EffectiveUserName(name)) {
        SetLastError(ERROR_NOT_FOUND);
        return FALSE;
    }
    // The NUL is counted, so a 5-unit name needs 6.
    const auto needed = static_cast<DWORD>(name.size() + 1);
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *size = needed;
    return TRUE;
}
