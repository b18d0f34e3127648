/*
 * Path helpers that know only "/": they build folder strings and strings with a trailing slash,
 * and test existence with stat on the UTF-8 form of the path.
 */
#include "CorvaneCommon/PathHelpers.h"

#include <sys/stat.h>

#include "platform/text/CodePage.h"

CStdStr WithTrailingSlash(const CStdStr& path) {
    if (!path.empty() && path.back() == u'/') {
        return path;
    }
    return path + u"/";
}

CStdStr FolderOf(const CStdStr& path) {
    const auto slash = path.rfind(u'/');
    // Example: "/a/b/c.dll" gives "/a/b/", and "c.dll" gives an empty string.
    return slash == CStdStr::npos ? CStdStr() : CStdStr(path.substr(0, slash + 1));
}

bool PathExists(const CStdStr& path, bool* isFolder) {
    struct stat info {};
    const bool exists = !path.empty() && stat(platform::Utf16ToUtf8(path).c_str(), &info) == 0;
    if (isFolder != nullptr) {
        *isFolder = exists && S_ISDIR(info.st_mode);
    }
    return exists;
}
